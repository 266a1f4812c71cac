/*
 * Shows the profile of each active player in a session player table. The constructor hides the
 * bandwidth row, sets the layout proportions and lines up the labels. It then fills the list with
 * one entry per active slot, each item carrying its slot number. Changing the current item passes
 * that slot to showSlot, which copies the player's fields into the read-only boxes.
 */
#include "frmplayerdetails.h"

#include "paths.h"
#include "sessioncodec.h"
#include "sessionicons.h"
#include "sessionplayers.h"
#include "tables.h"
#include "windowlayout.h"

#include "ui_frmplayerdetails.h"

#include <QListWidget>
#include <QPushButton>

FrmPlayerDetails::FrmPlayerDetails(const PlayerTable &players, QWidget *parent)
    : QDialog { parent }
    , m_ui { std::make_unique<Ui::FrmPlayerDetails>() }
    , m_players { players }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmPlayerDetails"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->lblBandwidth->hide();
    m_ui->txtBandwidth->hide();
    // The layout's first and second items share extra space in a 2 to 5 ratio.
    m_ui->layMain->setStretch(0, 2);
    m_ui->layMain->setStretch(1, 5);
    m_ui->lstPlayers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The boxes of the two groups line up.
    AlignLabels({ m_ui->lblFullName, m_ui->lblLocation, m_ui->lblAge, m_ui->lblEmail,
                  m_ui->lblWebsite, m_ui->lblComments, m_ui->lblBandwidth, m_ui->lblLocalIP,
                  m_ui->lblLocalPort, m_ui->lblIPAddress, m_ui->lblPortNum });

    connect(m_ui->lstPlayers, &QListWidget::currentItemChanged, this,
            [this](const QListWidgetItem *item) {
                // The current item can be null, for example when the list has no current item;
                // then nothing is shown.
                if (item)
                    showSlot(item->data(Qt::UserRole).toInt());
            });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::close);
    fill();
}

FrmPlayerDetails::~FrmPlayerDetails() = default;

void FrmPlayerDetails::fill()
{
    // Only slots below both the table size and session::SlotCount are listed.
    for (int slot = 0; slot < qMin(m_players.size(), session::SlotCount); ++slot) {
        const SessionPlayers &player = m_players.at(slot);
        if (!player.IsActive)
            continue;
        // Slot 0 gets the host icon; every other active slot gets the player icon.
        auto *item
            = new QListWidgetItem(sessionIcon(slot == 0 ? SessionIcon::Host : SessionIcon::Player),
                                  FixedName(player.PlayerName), m_ui->lstPlayers);
        // The slot is stored because inactive slots are skipped. For example, with slots 0 and 3
        // active, rows 0 and 1 carry slots 0 and 3.
        item->setData(Qt::UserRole, slot);
    }
    // Making row 0 current emits currentItemChanged, which fills the details for the first listed
    // player.
    if (m_ui->lstPlayers->count() > 0)
        m_ui->lstPlayers->setCurrentRow(0);
}

void FrmPlayerDetails::showSlot(int slot)
{
    // This rejects slots outside the table.
    if (slot < 0 || slot >= m_players.size())
        return;
    const SessionPlayers &player = m_players.at(slot);
    Ui::FrmPlayerDetails &ui = *m_ui;
    ui.txtFullName->setText(player.FullName);
    // The location travels as an index into the country table.
    bool numeric = false;
    const int country = player.Location.toInt(&numeric);
    // A location that is not a number shows as an empty box.
    const QString name = numeric ? tables::Countries(country) : QString();
    ui.txtLocation->setText(name);
    ui.txtAge->setText(QString::number(player.Age));
    ui.txtEmail->setText(player.Email);
    ui.txtWebsite->setText(player.WebsiteURL);
    ui.txtComments->setPlainText(player.Comments);
    ui.txtBandwidth->setText(QString::number(player.Bandwidth));
    ui.txtLocalIP->setText(player.LocalIP);
    ui.txtLocalPort->setText(player.LocalPortNumber);
    ui.txtIPAddress->setText(player.IPAddress);
    ui.txtPortNum->setText(player.PortNumber);
    // Long single-line texts are scrolled back to their start so their beginning is what shows.
    for (QLineEdit *box : { ui.txtFullName, ui.txtLocation, ui.txtEmail, ui.txtWebsite,
                            ui.txtLocalIP, ui.txtIPAddress })
        box->setCursorPosition(0);
}
