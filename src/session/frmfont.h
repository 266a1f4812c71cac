#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;

namespace Ui {
class FrmFont;
}

// The chat font dialog: font, style, size and colour of the player's own
// chat lines, with a preview. The colour comes from the Prismel picker,
// created by its class identifier; without it the colour stays as stored.
// OK stores all four values and emits saved(); Cancel stores nothing.
class FrmFont final : public QDialog
{
    Q_OBJECT

public:
    static const QString PickerClassId;

    explicit FrmFont(QWidget *parent = nullptr);
    ~FrmFont() override;

    // The colour picker, or null when it could not be created.
    [[nodiscard]] QWidget *picker() const { return m_picker; }

signals:
    void saved();

private slots:
    // The picker's Click.
    void colourPicked();

private:
    void fillLists();
    void selectStored();
    void createPicker();
    void updatePreview();
    [[nodiscard]] QColor chosenColour() const;
    void save();

    std::unique_ptr<Ui::FrmFont> m_ui;
    QWidget *m_picker = nullptr;
    // The colour shown while there is no picker to choose one.
    QColor m_colour { 255, 255, 255 };
    QString m_storedName;
};
