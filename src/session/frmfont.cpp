/*
 * Lists the system's font families beside four fixed styles and sizes, loads a colour picker
 * control through controlloader, and preselects the values stored in settings. Selection changes
 * and the picker's Click both call updatePreview, which draws a sample label in the chosen font
 * and colour. The picker must exist before selectStored runs, so the stored colour can be pushed
 * into it. OK saves through settings::setChatFont and closes only on success.
 */
#include "frmfont.h"

#include "colouredtext.h"
#include "controlloader.h"
#include "messagebox.h"
#include "plaintip.h"
#include "settings.h"

#include "ui_frmfont.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

const QString FrmFont::PickerClassId = QStringLiteral("PrismelKit.Prismel");

namespace {

const QStringList kStyles { QStringLiteral("Regular"), QStringLiteral("Italic"),
                            QStringLiteral("Bold"), QStringLiteral("Bold Italic") };
const QStringList kSizes { QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                           QStringLiteral("14") };
const QString kDefaultName = QStringLiteral("Arial");
constexpr int kDefaultSize = 10;
constexpr qint64 kWhite = 16777215;

// A stored whole number within [lowest, highest], or nothing.
std::optional<qint64> storedNumber(const QString &stored, qint64 lowest, qint64 highest)
{
    // Trimmed text is parsed: " 3 " in [1, 4] gives 3, while "5" or "abc" give nothing.
    bool ok = false;
    const qint64 value = stored.trimmed().toLongLong(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The first entry of list whose text is exactly text.
void selectText(QListWidget *list, const QString &text)
{
    for (int row = 0; row < list->count(); ++row) {
        // The comparison is exact and case-sensitive. With no match the list keeps its current
        // row.
        if (list->item(row)->text() == text) {
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row), QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

// The entry the user chose: selected, not merely current (a list that
// takes the focus makes its first entry current).
const QListWidgetItem *chosen(const QListWidget *list)
{
    const QList<QListWidgetItem *> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

FrmFont::FrmFont(QWidget *parent)
    : QDialog { parent }
    , m_ui { std::make_unique<Ui::FrmFont>() }
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmFont"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowModality(Qt::WindowModal);

    // The preview has a black background; updatePreview sets the chosen colour as its text colour.
    QPalette preview = m_ui->lblPreview->palette();
    preview.setColor(QPalette::Window, Qt::black);
    m_ui->lblPreview->setPalette(preview);

    fillLists();
    createPicker();
    selectStored();
    updatePreview();

    for (QListWidget *list : { m_ui->lstFont, m_ui->lstStyle, m_ui->lstSize })
        connect(list, &QListWidget::itemSelectionChanged, this, &FrmFont::updatePreview);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &FrmFont::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

FrmFont::~FrmFont() = default;

void FrmFont::fillLists()
{
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            families.append(family);
    }
    // Sorting case-insensitively before removeDuplicates leaves one sorted entry per family name.
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    m_ui->lstFont->addItems(families);
    m_ui->lstStyle->addItems(kStyles);
    m_ui->lstSize->addItems(kSizes);
    m_ui->lstStyle->setCurrentRow(0);
    m_ui->lstSize->setCurrentRow(0);
}

void FrmFont::createPicker()
{
    // The configuration the dialog keeps for its picker.
    const QVariantHash stored { { QStringLiteral("FullOpenDialog"), false },
                                { QStringLiteral("PopupNbColors"), 48 },
                                { QStringLiteral("PopupCustomColors"), false } };
    const controlloader::Created created
        = controlloader::create(PickerClassId, m_ui->fraColour, stored);
    QWidget *picker = created.control;
    QString problem = created.problem;
    // The string-based connect returns false when the loaded control has no Click signal. Such a
    // control is deleted and treated as not loaded.
    if (picker != nullptr && !connect(picker, SIGNAL(Click()), this, SLOT(colourPicked()))) {
        delete picker;
        picker = nullptr;
        problem = PickerClassId + u" has no Click event.";
    }
    // Without a picker, chosenColour() returns m_colour, and the note's tooltip carries the
    // loader's reason.
    if (picker == nullptr) {
        auto *note = new QLabel(
            QStringLiteral("The colour picker could not be loaded, so the colour stays as it is."),
            m_ui->fraColour);
        note->setObjectName(QStringLiteral("lblNoPicker"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setToolTip(plainToolTip(problem));
        m_ui->fraColour->layout()->addWidget(note);
        return;
    }
    picker->setObjectName(QStringLiteral("clrColour"));
    picker->setFixedSize(64, 22);
    picker->setToolTip(QStringLiteral("Colour of your chat text"));
    picker->setAccessibleName(QStringLiteral("Colour"));
    m_ui->fraColour->layout()->addWidget(picker);
    static_cast<QVBoxLayout *>(m_ui->fraColour->layout())->addStretch();
    // Focus given to the frame is passed on to the picker.
    m_ui->fraColour->setFocusProxy(picker);
    m_picker = picker;
}

void FrmFont::selectStored()
{
    m_storedName = settings::fontName();
    selectText(m_ui->lstFont, m_storedName);
    // A stored style of 1 to 4 picks row 0 to 3, e.g. 4 selects Bold Italic. Anything else leaves
    // Regular current.
    if (const std::optional<qint64> style = storedNumber(settings::fontStyle(), 1, 4))
        m_ui->lstStyle->setCurrentRow(int(*style) - 1);
    selectText(m_ui->lstSize, settings::fontSize().trimmed());
    // The colour is taken only when it lies between 0 and kWhite; m_colour stays the fallback for
    // chosenColour().
    if (const std::optional<qint64> colour = storedNumber(settings::fontColour(), 0, kWhite)) {
        m_colour = colourFromNumber(*colour);
        if (m_picker != nullptr)
            m_picker->setProperty("SelectedColor", m_colour);
    }
}

QColor FrmFont::chosenColour() const
{
    if (m_picker == nullptr)
        return m_colour;
    // The picker's property is read on every call, so the preview and save both see its latest
    // choice.
    const QColor colour = m_picker->property("SelectedColor").value<QColor>();
    return colour.isValid() ? colour : m_colour;
}

void FrmFont::colourPicked()
{
    // It is connected to the picker's Click by name in createPicker, so it must stay a slot under
    // this name.
    updatePreview();
}

void FrmFont::updatePreview()
{
    QFont font = m_ui->lblPreview->font();
    const QListWidgetItem *family = chosen(m_ui->lstFont);
    // With nothing selected, e.g. a stored family this system lacks, the preview uses the stored
    // name.
    font.setFamily(family != nullptr ? family->text() : m_storedName);
    const QListWidgetItem *size = chosen(m_ui->lstSize);
    font.setPointSize(size != nullptr ? size->text().toInt() : kDefaultSize);
    const QListWidgetItem *styleItem = chosen(m_ui->lstStyle);
    // Rows follow kStyles: row 1 sets italic, row 2 bold, row 3 both. With nothing selected the
    // preview is Regular.
    const int style = styleItem != nullptr ? m_ui->lstStyle->row(styleItem) : 0;
    font.setItalic(style == 1 || style == 3);
    font.setBold(style == 2 || style == 3);
    m_ui->lblPreview->setFont(font);

    QPalette palette = m_ui->lblPreview->palette();
    palette.setColor(QPalette::WindowText, chosenColour());
    m_ui->lblPreview->setPalette(palette);
}

void FrmFont::save()
{
    const QListWidgetItem *family = chosen(m_ui->lstFont);
    // A stored family this system lacks is kept rather than lost.
    QString name = family != nullptr ? family->text() : m_storedName.trimmed();
    if (name.isEmpty())
        name = kDefaultName;
    const QListWidgetItem *styleItem = chosen(m_ui->lstStyle);
    // Rows 0-3 are stored as 1-4, the range selectStored accepts; e.g. Bold at row 2 is saved as
    // 3.
    const int style = (styleItem != nullptr ? m_ui->lstStyle->row(styleItem) : 0) + 1;
    const QListWidgetItem *size = chosen(m_ui->lstSize);
    // With no size selected, kDefaultSize (10 points) is saved.
    const int points = size != nullptr ? size->text().toInt() : kDefaultSize;
    const settings::Result result
        = settings::setChatFont(name, style, points, colourToNumber(chosenColour()));
    if (!result.ok()) {
        msgbox::show(this,
                     u"Your chat font could not be saved. The settings file \""
                         + settings::location()
                         + u"\" is in use by another program or cannot be written.\n\n"
                           u"Your choice is still in this window: press OK to try again.",
                     QStringLiteral("Error"), msgbox::Icon::Error);
        // Returning here skips saved() and accept(), so the dialog stays open.
        return;
    }
    emit saved();
    // Because of WA_DeleteOnClose, accept() closes and deletes the dialog, so saved() is emitted
    // first.
    accept();
}
