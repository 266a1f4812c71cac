#pragma once

#include "palettelayout.h"
#include "prismel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace prismel {
class PeriodicTimer;
}

// The palette window: a popup that holds the mouse while open, paints the
// boxes of its layout and tracks the box under the pointer.
class PalettePopup final : public QWidget
{
public:
    PalettePopup(Prismel *control, PrismelPrivate *owner);

    void setBoxes(const prismel::Layout &layout);
    [[nodiscard]] const prismel::Layout &boxes() const { return m_layout; }
    [[nodiscard]] int hover() const { return m_hover; }
    void resetHover() { m_hover = -1; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void paintBox(QPainter &painter, int index) const;
    void paintHover(QPainter &painter) const;
    void paintCaptions(QPainter &painter) const;

    Prismel *m_control;
    PrismelPrivate *m_owner;
    prismel::Layout m_layout;
    int m_hover = -1;
};

class PrismelPrivate
{
public:
    explicit PrismelPrivate(Prismel *control);
    ~PrismelPrivate();

    void rebuild();
    void openPopup();
    // Bookkeeping once the palette has gone, however it went.
    void popupClosed();
    // A box was picked in the palette (the popup is closed by then).
    void pick(int index);
    void chooseOtherLater();
    void chooseOther();
    void becomeHot();
    void pollHot();
    void coolDown();
    void paintFace(QPainter &painter) const;

    Prismel *q;
    QColor selectedColor { 255, 255, 255 };
    bool allowCustomColors = true;
    bool popupCustomColors = true;
    bool fullOpenDialog = true;
    bool otherEnabled = true;
    QString otherCaption = QStringLiteral("Other ...");
    bool defaultColorEnabled = true;
    QString defaultColorCaption = QStringLiteral("Default");
    QColor defaultColor { 255, 255, 255 };
    Prismel::ePopupNbColors popupNbColors = Prismel::Colors16;
    Prismel::eStyle style = Prismel::Standard;
    prismel::CustomColours custom;

    bool hot = false;
    bool pressed = false;
    // Exists only while the pointer is over the face.
    prismel::PeriodicTimer *hoverTimer = nullptr;
    PalettePopup *popup = nullptr;
    // The host control whose Cancel was switched off while the palette is
    // open.
    QPointer<QObject> disarmedCancel;
};
