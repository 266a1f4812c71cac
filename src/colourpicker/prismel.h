#pragma once

#include "prismel_export.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class PropertyBag;
class PrismelPrivate;

// A drop-down colour chooser. Closed, it shows a swatch of the selected
// colour and a drop button; clicked (or Space), it opens a palette from which
// the user picks a cell, the Default box, a custom colour, or any colour
// through the colour dialog ("Other ..."). A pick stores the colour in
// SelectedColor and raises Click, also when the colour did not change.
// Setting SelectedColor from code never raises Click.
class PRISMEL_EXPORT Prismel : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("ClassId", "PrismelKit.Prismel")
    Q_CLASSINFO("Help:Enabled",
                "Returns/Sets a value that determine whetheran object can respond "
                "to user-generated events.")
    Q_CLASSINFO("Help:SelectedColor", "Returns/Sets the selected color.")
    Q_CLASSINFO("Help:AllowCustomColors", "Returns/Sets when custom colors are allowed.")
    Q_CLASSINFO("Help:PopupCustomColors", "Returns/Sets if the popup display the custom colors.")
    Q_CLASSINFO("Help:FullOpenDialog",
                "Open directly the custom colors dialog (Only available "
                "with the 'AllowCustomColors' property).")
    Q_CLASSINFO("Help:OtherEnabled",
                "Returns/Sets if the 'other' caption is enabled. (This "
                "caption give acces to a more complete dialog).")
    Q_CLASSINFO("Help:OtherCaption", "Returns/Sets the 'other' caption of the popup.")
    Q_CLASSINFO("Help:DefaultColorEnabled",
                "Returns/Sets whether the default color box is displayed or not.")
    Q_CLASSINFO("Help:DefaultColorCaption",
                "Returns/Sets the caption that is displayed in the default color box.")
    Q_CLASSINFO("Help:DefaultColor", "Returns/Sets the default color.")
    Q_CLASSINFO("Help:PopupNbColors", "Returns/Sets the number of colors displayed in the popup.")
    Q_CLASSINFO("Help:Style", "Returns/Sets the control style.")

    // QWidget's own "enabled" is what Designer shows.
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged DESIGNABLE false)
    Q_PROPERTY(
        QColor SelectedColor READ selectedColor WRITE setSelectedColor NOTIFY selectedColorChanged)
    Q_PROPERTY(bool AllowCustomColors READ allowCustomColors WRITE setAllowCustomColors NOTIFY
                   allowCustomColorsChanged)
    Q_PROPERTY(bool PopupCustomColors READ popupCustomColors WRITE setPopupCustomColors NOTIFY
                   popupCustomColorsChanged)
    Q_PROPERTY(bool FullOpenDialog READ fullOpenDialog WRITE setFullOpenDialog NOTIFY
                   fullOpenDialogChanged)
    Q_PROPERTY(bool OtherEnabled READ otherEnabled WRITE setOtherEnabled NOTIFY otherEnabledChanged)
    Q_PROPERTY(
        QString OtherCaption READ otherCaption WRITE setOtherCaption NOTIFY otherCaptionChanged)
    Q_PROPERTY(bool DefaultColorEnabled READ defaultColorEnabled WRITE setDefaultColorEnabled NOTIFY
                   defaultColorEnabledChanged)
    Q_PROPERTY(QString DefaultColorCaption READ defaultColorCaption WRITE setDefaultColorCaption
                   NOTIFY defaultColorCaptionChanged)
    Q_PROPERTY(
        QColor DefaultColor READ defaultColor WRITE setDefaultColor NOTIFY defaultColorChanged)
    Q_PROPERTY(ePopupNbColors PopupNbColors READ popupNbColors WRITE setPopupNbColors NOTIFY
                   popupNbColorsChanged)
    Q_PROPERTY(eStyle Style READ style WRITE setStyle NOTIFY styleChanged)

public:
    enum ePopupNbColors {
        Colors2 = 2,
        Colors8 = 8,
        Colors16 = 16,
        Colors20 = 20,
        Colors48 = 48,
        Colors256 = 256
    };
    Q_ENUM(ePopupNbColors)

    enum eStyle {
        Standard = 0, // raised face, sunken cells
        Cool = 1, // flat face that raises its drop button under the pointer; flat cells
        Flat = 2 // flat face and cells with black outlines
    };
    Q_ENUM(eStyle)

    explicit Prismel(QWidget *parent = nullptr);
    ~Prismel() override;

    [[nodiscard]] QColor selectedColor() const;
    void setSelectedColor(const QColor &colour);

    // Whether the colour dialog lets the user define custom colours.
    [[nodiscard]] bool allowCustomColors() const;
    void setAllowCustomColors(bool allow);

    [[nodiscard]] bool popupCustomColors() const;
    void setPopupCustomColors(bool shown);

    // Ignored while AllowCustomColors is false.
    [[nodiscard]] bool fullOpenDialog() const;
    void setFullOpenDialog(bool fullOpen);

    [[nodiscard]] bool otherEnabled() const;
    void setOtherEnabled(bool enabled);
    [[nodiscard]] QString otherCaption() const;
    void setOtherCaption(const QString &caption);

    [[nodiscard]] bool defaultColorEnabled() const;
    void setDefaultColorEnabled(bool enabled);
    [[nodiscard]] QString defaultColorCaption() const;
    void setDefaultColorCaption(const QString &caption);
    [[nodiscard]] QColor defaultColor() const;
    void setDefaultColor(const QColor &colour);

    // A count the palette does not offer is refused.
    [[nodiscard]] ePopupNbColors popupNbColors() const;
    void setPopupNbColors(ePopupNbColors colours);

    // A style other than the three is refused.
    [[nodiscard]] eStyle style() const;
    void setStyle(eStyle style);

    // The 16 custom colours, exchanged with the colour dialog; white in a
    // new control and never stored.
    [[nodiscard]] QList<QColor> customColors() const;
    void setCustomColors(const QList<QColor> &colours);

    [[nodiscard]] bool isPopupVisible() const;
    void showPopup();
    void hidePopup();
    // The palette window while it exists, for hosts that place or inspect it.
    [[nodiscard]] QWidget *popup() const;

    // Reads every property from bag, missing ones at their defaults.
    void readProperties(const PropertyBag &bag);
    // Writes every property with its default.
    void writeProperties(PropertyBag &bag) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // The user picked a colour; SelectedColor holds it.
    void Click();

    void enabledChanged(bool enabled);
    void selectedColorChanged(const QColor &colour);
    void allowCustomColorsChanged(bool allow);
    void popupCustomColorsChanged(bool shown);
    void fullOpenDialogChanged(bool fullOpen);
    void otherEnabledChanged(bool enabled);
    void otherCaptionChanged(const QString &caption);
    void defaultColorEnabledChanged(bool enabled);
    void defaultColorCaptionChanged(const QString &caption);
    void defaultColorChanged(const QColor &colour);
    void popupNbColorsChanged(Prismel::ePopupNbColors colours);
    void styleChanged(Prismel::eStyle style);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class PrismelPrivate;
    std::unique_ptr<PrismelPrivate> d;
};
