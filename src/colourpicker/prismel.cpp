/*
 * Implements a drop-down colour chooser: Prismel paints a closed face with a swatch and a drop
 * arrow, and on a left click or Space it shows PalettePopup, a frameless popup window that paints
 * the boxes of a Layout computed by layOut(). Both widgets share one PrismelPrivate, which holds
 * the options, the selected colour, the 16 custom colours and the pressed and hot flags. Each
 * setter that changes what the palette contains calls rebuild(), so the popup's layout stays in
 * step with the options. A pick in the popup ends in pick(), or for the Other box in a queued
 * chooseOther() that runs QColorDialog; both set SelectedColor and emit Click. readProperties and
 * writeProperties move every property through a PropertyBag, with colours stored as packed
 * numbers.
 */
#include "prismel.h"

#include "paintkit.h"
#include "periodictimer.h"
#include "prismel_p.h"
#include "propertybag.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace prismel;

namespace {

// Interval of the poll that ends the hot state, so the face cools down within about 50 ms of the
// pointer leaving.
constexpr int kHoverPollMs = 50;

// Drops alpha and maps an invalid colour to opaque black, so colours passed through it compare
// equal whenever their RGB values match.
QRgb opaque(const QColor &colour)
{
    return colour.isValid() ? colour.rgb() : qRgb(0, 0, 0);
}

// Stored colours are numbers red + 256 * green + 65536 * blue; with the top
// bit set, the low byte names a system colour.
quint32 colourNumber(const QColor &colour)
{
    // Red goes in the low byte: pure red packs to 255 and pure blue to 0xff0000 (16711680).
    const QRgb rgb = opaque(colour);
    return quint32(qRed(rgb)) | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)) << 16;
}

// Looks up the low byte of a system colour number in the table and reads that role from the
// palette; an index not listed, such as 19, gives nullopt so the caller uses its fallback.
std::optional<QColor> systemColour(quint32 index, const QPalette &palette)
{
    struct Entry
    {
        quint32 index;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    static constexpr Entry kTable[] = {
        { 5, QPalette::Active, QPalette::Base }, // window
        { 8, QPalette::Active, QPalette::Text }, // window text
        { 13, QPalette::Active, QPalette::Highlight },
        { 14, QPalette::Active, QPalette::HighlightedText },
        { 15, QPalette::Active, QPalette::Button }, // button face
        { 16, QPalette::Active, QPalette::Dark }, // button shadow
        { 17, QPalette::Disabled, QPalette::Text }, // grey text
        { 18, QPalette::Active, QPalette::ButtonText },
        { 20, QPalette::Active, QPalette::Light }, // 3D highlight
        { 21, QPalette::Active, QPalette::Shadow }, // 3D dark shadow
        { 22, QPalette::Active, QPalette::Midlight }, // 3D light
        { 23, QPalette::Active, QPalette::ToolTipText },
        { 24, QPalette::Active, QPalette::ToolTipBase },
    };
    for (const Entry &entry : kTable) {
        if (entry.index == index)
            return palette.color(entry.group, entry.role);
    }
    return std::nullopt;
}

// A stored colour, or fallback when the value names none.
QColor storedColour(const QVariant &value, const QColor &fallback, const QPalette &palette)
{
    // A QColor variant is used directly with its alpha dropped; an invalid QColor gives the
    // fallback.
    if (value.metaType().id() == QMetaType::QColor) {
        const QColor colour = value.value<QColor>();
        return colour.isValid() ? QColor(colour.rgb()) : fallback;
    }
    bool ok = false;
    // Any other variant is parsed from its text, so integers and numeric strings both work: "
    // 65280 " trims to 65280 (0xff00), which is pure green. Text that does not parse, negative
    // values and values above 32 bits give the fallback.
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < 0 || number > 0xffffffffLL)
        return fallback;
    const auto bits = quint32(number);
    // With the top bit set, for example 0x80000005, only the low byte (5) selects a palette entry;
    // the other bits are ignored.
    if (bits & 0x80000000u)
        return systemColour(bits & 0xffu, palette).value_or(fallback);
    // Without the top bit, any bit from 24 to 30 set means the value is not a plain colour.
    if (bits > 0xffffffu)
        return fallback;
    return QColor(int(bits & 0xff), int(bits >> 8 & 0xff), int(bits >> 16 & 0xff));
}

bool storedBool(const QVariant &value, bool fallback)
{
    // A bool variant passes through unchanged. Text is matched case-insensitively, "-1" counts as
    // true like "1", and anything else, such as "yes" or an empty string, gives the fallback.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1" || text == u"-1")
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0")
        return false;
    return fallback;
}

QString storedText(const QVariant &value, const QString &fallback)
{
    // Any variant that converts to a string is taken as it is, including an empty one; only a
    // non-convertible type gives the fallback.
    return value.canConvert<QString>() ? value.toString() : fallback;
}

std::optional<int> storedNumber(const QVariant &value)
{
    bool ok = false;
    // Parsed through text so that both string and integer variants work; text that does not parse
    // gives nullopt, and the caller then uses its default.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

bool offered(int colours)
{
    // A count is offered only when gridFor has a grid for it; setPopupNbColors and readProperties
    // both use this check to refuse other counts.
    return gridFor(colours).has_value();
}

bool knownStyle(int style)
{
    // Accepts only the three enum values; setStyle and readProperties use it to refuse any other
    // number.
    return style == Prismel::Standard || style == Prismel::Cool || style == Prismel::Flat;
}

// Keys used in the PropertyBag; they are the same as the Q_PROPERTY names in the header.
const QString kEnabled = QStringLiteral("Enabled");
const QString kSelectedColor = QStringLiteral("SelectedColor");
const QString kAllowCustomColors = QStringLiteral("AllowCustomColors");
const QString kFullOpenDialog = QStringLiteral("FullOpenDialog");
const QString kOtherEnabled = QStringLiteral("OtherEnabled");
const QString kOtherCaption = QStringLiteral("OtherCaption");
const QString kDefaultColorEnabled = QStringLiteral("DefaultColorEnabled");
const QString kDefaultColorCaption = QStringLiteral("DefaultColorCaption");
const QString kDefaultColor = QStringLiteral("DefaultColor");
const QString kPopupNbColors = QStringLiteral("PopupNbColors");
const QString kPopupCustomColors = QStringLiteral("PopupCustomColors");
const QString kStyle = QStringLiteral("Style");

// Defaults for the two captions, passed to the bag both when reading and as the default when
// writing.
const QString kDefaultOtherCaption = QStringLiteral("Other ...");
const QString kDefaultDefaultCaption = QStringLiteral("Default");
// Packed number for white, the stored default for both SelectedColor and DefaultColor.
constexpr quint32 kWhite = 0xffffff;

// A caption that reads on the colour under it.
QColor captionColourOn(QRgb background)
{
    // qGray weights green most and blue least: pure blue grays to 39 and gets a white caption,
    // while yellow grays to 215 and gets a black one.
    return qGray(background) < 128 ? Qt::white : Qt::black;
}

QRect asRect(const Edges &edges)
{
    // Edges keep right and bottom exclusive, so the width is right - left: left 2 and right 18
    // give a width of 16.
    return QRect(edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top);
}

QFont captionFont(const QFont &base)
{
    QFont font = base;
    // A fixed pixel size, so captions keep the same size whatever font the host sets.
    font.setPixelSize(11);
    return font;
}

} // namespace

// ---- Palette window ---------------------------------------------------------

PalettePopup::PalettePopup(Prismel *control, PrismelPrivate *owner)
    : QWidget { control, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint }
    , m_control { control }
    , m_owner { owner }
{
    setObjectName(QStringLiteral("picPopup"));
    // Move events arrive without a button held, which is what drives the hover highlight.
    setMouseTracking(true);
    // The press that closes the popup from outside is not replayed to the widget under it, so a
    // click on the control that closes the palette does not reopen it at once.
    setAttribute(Qt::WA_NoMouseReplay);
    // Looks like the control it drops from.
    setAttribute(Qt::WA_WindowPropagation);
    setFocusPolicy(Qt::NoFocus);
}

void PalettePopup::setBoxes(const Layout &layout)
{
    m_layout = layout;
    // After a rebuild with fewer boxes the old hover index may be past the end; resetting it keeps
    // paintHover and pick inside the boxes.
    if (m_hover >= m_layout.boxes.size())
        m_hover = -1;
    // The window takes exactly the layout's size, so a rebuild while the palette is open resizes
    // it in place.
    setFixedSize(m_layout.size);
    update();
}

void PalettePopup::paintBox(QPainter &painter, int index) const
{
    const Box &box = m_layout.boxes.at(index);
    const QRect outer = asRect(box.outer);
    // The inclusive corner QPoint(right - 1, bottom - 1) turns the exclusive edges into the
    // rectangle that is filled.
    const QRect inner(QPoint(box.inner.left, box.inner.top),
                      QPoint(box.inner.right - 1, box.inner.bottom - 1));
    switch (m_owner->style) {
    case Prismel::Standard:
        paint::sunkenEdge(painter, outer, palette());
        paint::fill(painter, inner, QColor(box.colour));
        break;
    case Prismel::Cool:
    case Prismel::Flat: {
        // Cool outlines each cell in the palette's Dark colour and Flat outlines it in black. Both
        // stop two pixels short of the outer edges and shrink the fill by one pixel, so the last
        // column and row of each cell stay the background colour.
        const QColor line
            = m_owner->style == Prismel::Cool ? palette().color(QPalette::Dark) : QColor(Qt::black);
        paint::outline(painter,
                       QRect(QPoint(box.outer.left, box.outer.top),
                             QPoint(box.outer.right - 2, box.outer.bottom - 2)),
                       line);
        paint::fill(painter, inner.adjusted(0, 0, -1, -1), QColor(box.colour));
        break;
    }
    }
}

void PalettePopup::paintHover(QPainter &painter) const
{
    const int hover = m_hover;
    // Colour boxes get a frame that depends on the style: Standard uses a black ring with a white
    // ring inside it, Cool uses a thin raised edge, and Flat insets both rings by one pixel so
    // they sit inside the cell's own outline.
    if (hover >= 0 && !m_layout.isOther(hover)) {
        const Edges &o = m_layout.boxes.at(hover).outer;
        switch (m_owner->style) {
        case Prismel::Standard:
            paint::outline(painter, QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)),
                           Qt::black);
            paint::outline(painter,
                           QRect(QPoint(o.left + 1, o.top + 1), QPoint(o.right - 2, o.bottom - 2)),
                           Qt::white);
            break;
        case Prismel::Cool:
            paint::thinRaisedEdge(painter,
                                  QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)),
                                  palette());
            break;
        case Prismel::Flat:
            paint::outline(painter,
                           QRect(QPoint(o.left + 1, o.top + 1), QPoint(o.right - 3, o.bottom - 3)),
                           Qt::black);
            paint::outline(painter,
                           QRect(QPoint(o.left + 2, o.top + 2), QPoint(o.right - 4, o.bottom - 4)),
                           Qt::white);
            break;
        }
    }
    // The Other box lights up under the pointer in the flat styles only.
    if (m_layout.other >= 0 && m_owner->style != Prismel::Standard && m_layout.isOther(hover)) {
        const Edges &o = m_layout.boxes.at(m_layout.other).outer;
        const QRect area(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1));
        if (m_owner->style == Prismel::Cool) {
            paint::outline(painter, area, Qt::white);
            paint::line(painter, area.topRight(), area.bottomRight(), Qt::black);
            paint::line(painter, area.bottomLeft(), area.bottomRight(), Qt::black);
        } else {
            paint::fill(painter, area, palette().color(QPalette::Dark));
        }
    }
}

void PalettePopup::paintCaptions(QPainter &painter) const
{
    // save and restore keep the caption font and pens from affecting anything painted after this.
    painter.save();
    painter.setFont(captionFont(font()));
    if (m_layout.other >= 0) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(asRect(m_layout.otherCaption), Qt::AlignCenter | Qt::TextSingleLine,
                         m_owner->otherCaption);
    }
    // The Default box is box 0, and its caption colour follows the default colour shown under it.
    if (m_layout.defaultBox) {
        const Box &box = m_layout.boxes.at(0);
        painter.setPen(captionColourOn(box.colour));
        painter.drawText(asRect(box.inner), Qt::AlignCenter | Qt::TextSingleLine,
                         m_owner->defaultColorCaption);
    }
    painter.restore();
}

void PalettePopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect client = rect();
    // Painted back to front: background, frame, colour boxes, separators and the Other button,
    // then the hover highlight and captions on top so that nothing covers them.
    paint::fill(painter, client, palette().color(QPalette::Button));
    if (m_owner->style == Prismel::Flat)
        paint::outline(painter, client, Qt::black);
    else
        paint::raisedEdge(painter, client, palette());

    // Box 0 is the Default box and is skipped when that box is off; boxes past lastColourBox() are
    // not painted in this loop.
    for (int i = m_layout.defaultBox ? 0 : 1; i <= m_layout.lastColourBox(); ++i)
        paintBox(painter, i);
    for (int y : m_layout.separators)
        qDrawShadeLine(&painter, 1, y, client.width() - 2, y, palette(), false, 1, 0);
    if (m_layout.other >= 0 && m_owner->style == Prismel::Standard)
        paint::raisedEdge(painter, asRect(m_layout.boxes.at(m_layout.other).outer), palette());
    paintHover(painter);
    paintCaptions(painter);
}

void PalettePopup::mouseMoveEvent(QMouseEvent *event)
{
    // boxAt gives a negative index for a point that is not on any box.
    const int box = boxAt(m_layout, event->position().toPoint());
    // Over no box the highlight stays where it was.
    if (box < 0 || box == m_hover)
        return;
    m_hover = box;
    update();
}

void PalettePopup::mousePressEvent(QMouseEvent *event)
{
    // A press anywhere else waits for its release, which closes the palette.
    if (!m_layout.isOther(m_hover))
        return;
    // A press must be a left click inside the window to open the dialog; a press outside the
    // popup, which Qt also delivers here, only closes the palette.
    const bool chosen
        = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Hidden before the dialog is queued, so popupClosed runs and restores the host's cancel
    // button before the dialog starts.
    m_control->hidePopup();
    if (chosen)
        m_owner->chooseOtherLater();
}

void PalettePopup::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with another button, outside the window or with no hovered box only closes the
    // palette. The hovered box is read before hidePopup runs.
    const bool chosen = event->button() == Qt::LeftButton && m_hover >= 0
        && rect().contains(event->position().toPoint());
    const int box = m_hover;
    m_control->hidePopup();
    if (!chosen)
        return;
    // The Other box has no colour of its own: a release on it, after a press
    // elsewhere, asks the colour dialog.
    if (m_layout.isOther(box))
        m_owner->chooseOtherLater();
    else
        m_owner->pick(box);
}

void PalettePopup::keyPressEvent(QKeyEvent *event)
{
    // The palette has no keyboard navigation: Escape closes it and Space
    // closes it as it opened it.
    event->accept();
    if (event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Space && !event->isAutoRepeat()
            && !(event->modifiers() & Qt::ShiftModifier)))
        m_control->hidePopup();
}

void PalettePopup::hideEvent(QHideEvent *event)
{
    // Each way of closing, whether hidePopup, Qt closing the popup on an outside click or Escape,
    // passes through here, so popupClosed runs once for each close.
    QWidget::hideEvent(event);
    m_owner->popupClosed();
}

// ---- Control ------------------------------------------------------------------

PrismelPrivate::PrismelPrivate(Prismel *control)
    : q { control }
{
    // The 16 custom colours start white, the same value setCustomColors uses to fill missing
    // entries.
    custom.fill(qRgb(255, 255, 255));
}

PrismelPrivate::~PrismelPrivate()
{
    // hoverTimer is non-null only while the control is hot; coolDown passes it to deleteLater and
    // clears the pointer, so this line deletes only a live timer.
    delete hoverTimer;
}

void PrismelPrivate::rebuild()
{
    // Gathers every option that shapes the palette; style is not among them, so a style change
    // only needs a repaint.
    LayoutOptions options;
    options.colours = popupNbColors;
    options.defaultBox = defaultColorEnabled;
    options.customColours = popupCustomColors;
    options.otherBox = otherEnabled;
    options.defaultColour = opaque(defaultColor);
    options.custom = custom;
    // The popup is created on the first call, from the constructor, and many members then
    // dereference d->popup without checking it.
    if (popup == nullptr)
        popup = new PalettePopup(q, this);
    popup->setBoxes(layOut(options));
}

void PrismelPrivate::openPopup()
{
    // A second open while the palette is visible is ignored, so its position and hover do not
    // jump.
    if (popup->isVisible())
        return;
    popup->resetHover();
    const QRect control(q->mapToGlobal(QPoint(0, 0)), q->size());
    const QScreen *screen = q->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // popupPosition chooses the place from the control's global rectangle, the popup size and the
    // available screen area; 800x600 is used when the control has no screen.
    popup->move(popupPosition(control, popup->size(), area));
    // The face is drawn unpressed while the palette is open.
    pressed = false;
    popup->show();
    q->update();

    // Escape belongs to the palette while it is open, not to the host's
    // cancel button.
    disarmedCancel.clear();
    // Takes the first widget in the window whose "Cancel" property is true, clears it and keeps it
    // in a QPointer; popupClosed sets it back. If that widget is deleted meanwhile, the QPointer
    // becomes null and nothing is restored.
    const QList<QWidget *> controls = q->window()->findChildren<QWidget *>();
    for (QWidget *host : controls) {
        const QVariant cancel = host->property("Cancel");
        if (cancel.isValid() && cancel.toBool()) {
            disarmedCancel = host;
            host->setProperty("Cancel", false);
            break;
        }
    }
}

void PrismelPrivate::popupClosed()
{
    pressed = false;
    q->update();
    if (disarmedCancel) {
        disarmedCancel->setProperty("Cancel", true);
        disarmedCancel.clear();
    }
}

void PrismelPrivate::pick(int index)
{
    // index is the popup's hover index and is checked against the current layout before use.
    const Layout &layout = popup->boxes();
    if (index < 0 || index >= layout.boxes.size())
        return;
    // selectedColorChanged fires only when the colour differs, but Click is emitted on every pick.
    q->setSelectedColor(QColor(layout.boxes.at(index).colour));
    emit q->Click();
}

void PrismelPrivate::chooseOtherLater()
{
    // The dialog runs its own event loop: not from inside the palette's
    // mouse handler, whose window may be gone when the dialog returns.
    QMetaObject::invokeMethod(
        q, [this] { chooseOther(); }, Qt::QueuedConnection);
}

void PrismelPrivate::chooseOther()
{
    // exec() below runs a nested event loop in which the control, and this private object that it
    // owns, may be deleted; alive tells whether members can still be touched afterwards.
    const QPointer<Prismel> alive(q);
    // Held in a QPointer because the dialog, a child of q, can be destroyed while exec() runs.
    const QPointer<QColorDialog> dialog = new QColorDialog(q);
    dialog->setObjectName(QStringLiteral("PrismelColorDialog"));
    dialog->setCurrentColor(selectedColor);
    // QColorDialog's custom colours are shared by the whole application, so each control loads its
    // own set before exec() and reads it back afterwards.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, QColor(custom.at(i)));
    // Qt's dialog always shows its picker; without custom colours the user
    // cannot add to them.
    if (!allowCustomColors) {
        // The button is found by comparing its text with the translated label, and only a button
        // with exactly that text is disabled.
        const QString addText
            = QCoreApplication::translate("QColorDialog", "&Add to Custom Colors");
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == addText)
                button->setEnabled(false);
        }
    }
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // The control or its window may have gone while the dialog ran.
    if (alive.isNull())
        return;
    // Read before the dialog is deleted; a dialog that is already gone gives an invalid colour.
    const QColor chosen = dialog.isNull() ? QColor() : dialog->selectedColor();
    delete dialog.data();

    // Read back even after Cancel, because custom colours may have been added before cancelling;
    // rebuild() shows them in the palette.
    for (int i = 0; i < 16; ++i)
        custom[size_t(i)] = QColorDialog::customColor(i).rgb();
    rebuild();
    // Cancel or an invalid colour leaves SelectedColor as it is and emits no Click.
    if (confirmed && chosen.isValid()) {
        q->setSelectedColor(chosen);
        q->update();
        emit q->Click();
    }
}

void PrismelPrivate::becomeHot()
{
    // Returns at once while already hot, so each hot period has exactly one PeriodicTimer.
    if (hot)
        return;
    hot = true;
    hoverTimer = new PeriodicTimer(q);
    QObject::connect(hoverTimer, &PeriodicTimer::Timer, q, [this] { pollHot(); });
    hoverTimer->setInterval(kHoverPollMs);
    hoverTimer->setEnabled(true);
    q->update();
}

void PrismelPrivate::pollHot()
{
    // Anything else under the cursor, including the open palette, counts as the pointer having
    // left.
    if (QApplication::widgetAt(QCursor::pos()) != q)
        coolDown();
}

void PrismelPrivate::coolDown()
{
    if (!hot)
        return;
    hot = false;
    if (hoverTimer != nullptr) {
        // Stopped now; deleted once its tick has been delivered.
        hoverTimer->setEnabled(false);
        // coolDown can run inside this timer's own tick through pollHot, so the timer is deleted
        // later rather than while its signal is being delivered.
        hoverTimer->deleteLater();
        hoverTimer = nullptr;
    }
    q->update();
}

void PrismelPrivate::paintFace(QPainter &painter) const
{
    // The face is laid out from the right edge, where the drop button is. m is the arrow's middle
    // row, and d moves the contents one pixel down and right while pressed.
    const int w = q->width();
    const int h = q->height();
    const int m = h / 2;
    const int d = pressed ? 1 : 0;
    const bool enabled = q->isEnabled();
    const QPalette &pal = q->palette();
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    const QColor shadow = pal.color(QPalette::Active, QPalette::Dark);
    const QColor highlight = pal.color(QPalette::Active, QPalette::Light);
    // When disabled, the outline and the arrow use the Dark colour instead of black.
    const QColor ink = enabled ? QColor(Qt::black) : shadow;
    const auto corners
        = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };

    paint::fill(painter, q->rect(), face);

    // The hot look appears only when enabled: Cool raises a 13-pixel drop button with a Dark line
    // beside it, and Flat fills the interior with Dark before the swatch is painted over it.
    if (hot && enabled) {
        if (style == Prismel::Cool) {
            paint::raisedEdge(painter, corners(w - 13 + d, 0, w - 1, h - 1), pal);
            paint::line(painter, { w - 14 + d, 0 }, { w - 14 + d, h - 1 }, shadow);
        } else if (style == Prismel::Flat) {
            paint::fill(painter, corners(1, 1, w - 1, h - 1), shadow);
        }
    }

    if (style == Prismel::Standard)
        paint::outline(painter, corners(5 + d, 4 + d, w - 16 + d, h - 5 + d), ink);

    // A disabled control shows the face colour instead of the selected colour.
    const QColor swatch = enabled ? selectedColor : face;
    // Cool fills the whole area left of the button. The other styles inset the swatch: for w = 64
    // and h = 21 it runs from (6, 5) to (47, 15).
    if (style == Prismel::Cool)
        paint::fill(painter, corners(1, 1, w - 15, h - 2), swatch);
    else
        paint::fill(painter, corners(6 + d, 5 + d, w - 17 + d, h - 6 + d), swatch);

    if (style == Prismel::Standard) {
        // A two-pixel etched divider between the swatch and the arrow, in Standard style only.
        paint::line(painter, { w - 12 + d, 4 + d }, { w - 12 + d, h - 5 + d }, shadow);
        paint::line(painter, { w - 11 + d, 4 + d }, { w - 11 + d, h - 5 + d }, highlight);
    }

    // The arrow is rows of 5, 3 and 1 pixels centred on x = w - 7: for w = 64 and h = 21, m = 10
    // and the rows at y = 9, 10 and 11 span x 55–59, 56–58 and 57.
    paint::line(painter, { w - 9 + d, m - 1 + d }, { w - 5 + d, m - 1 + d }, ink);
    paint::line(painter, { w - 8 + d, m + d }, { w - 6 + d, m + d }, ink);
    paint::line(painter, { w - 7 + d, m + 1 + d }, { w - 7 + d, m + 1 + d }, ink);

    const QRect client = q->rect();
    switch (style) {
    case Prismel::Standard:
        if (pressed)
            paint::sunkenEdge(painter, client, pal);
        else
            paint::raisedEdge(painter, client, pal);
        break;
    case Prismel::Cool:
        // Cool's border is Dark when hot, white when enabled and idle, and Dark when disabled.
        paint::outline(painter, client, hot ? shadow : enabled ? QColor(Qt::white) : shadow);
        break;
    case Prismel::Flat:
        paint::outline(painter, client, enabled || pressed ? QColor(Qt::black) : shadow);
        break;
    }
}

Prismel::Prismel(QWidget *parent)
    : QWidget { parent }
    , d { std::make_unique<PrismelPrivate>(this) }
{
    // Takes focus by tab or click, so Space reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Grows along a row like a combo box, never in height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Move events without a button held are what make the control hot.
    setMouseTracking(true);
    // paintFace fills the whole rectangle first, so Qt does not need to erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Creates the popup and its first layout; isPopupVisible, hidePopup and several setters rely
    // on it existing.
    d->rebuild();
}

Prismel::~Prismel()
{
    // Closed while the control is still whole: closing reports back to it.
    hidePopup();
    // Deleted here while d still exists: otherwise ~QWidget would delete the popup after d is
    // gone, and its hideEvent would reach a destroyed PrismelPrivate.
    delete d->popup;
    d->popup = nullptr;
}

QColor Prismel::selectedColor() const
{
    return d->selectedColor;
}

void Prismel::setSelectedColor(const QColor &colour)
{
    // Alpha is dropped before comparing; the face is repainted even when the colour did not
    // change.
    const QColor stored(opaque(colour));
    const bool changed = stored != d->selectedColor;
    d->selectedColor = stored;
    update();
    if (changed)
        emit selectedColorChanged(stored);
}

bool Prismel::allowCustomColors() const
{
    return d->allowCustomColors;
}

void Prismel::setAllowCustomColors(bool allow)
{
    if (allow == d->allowCustomColors)
        return;
    d->allowCustomColors = allow;
    emit allowCustomColorsChanged(allow);
}

bool Prismel::popupCustomColors() const
{
    return d->popupCustomColors;
}

void Prismel::setPopupCustomColors(bool shown)
{
    if (shown == d->popupCustomColors)
        return;
    d->popupCustomColors = shown;
    // The custom colours enter or leave the palette, so its layout changes.
    d->rebuild();
    emit popupCustomColorsChanged(shown);
}

bool Prismel::fullOpenDialog() const
{
    return d->fullOpenDialog;
}

void Prismel::setFullOpenDialog(bool fullOpen)
{
    // Refused while custom colours are disallowed; a true value set earlier stays when
    // AllowCustomColors later becomes false.
    if (!d->allowCustomColors || fullOpen == d->fullOpenDialog)
        return;
    d->fullOpenDialog = fullOpen;
    emit fullOpenDialogChanged(fullOpen);
}

bool Prismel::otherEnabled() const
{
    return d->otherEnabled;
}

void Prismel::setOtherEnabled(bool enabled)
{
    if (enabled == d->otherEnabled)
        return;
    d->otherEnabled = enabled;
    d->rebuild();
    emit otherEnabledChanged(enabled);
}

QString Prismel::otherCaption() const
{
    return d->otherCaption;
}

void Prismel::setOtherCaption(const QString &caption)
{
    if (caption == d->otherCaption)
        return;
    d->otherCaption = caption;
    // A caption changes only text, not the layout, so a repaint is enough.
    d->popup->update();
    emit otherCaptionChanged(caption);
}

bool Prismel::defaultColorEnabled() const
{
    return d->defaultColorEnabled;
}

void Prismel::setDefaultColorEnabled(bool enabled)
{
    if (enabled == d->defaultColorEnabled)
        return;
    d->defaultColorEnabled = enabled;
    d->rebuild();
    emit defaultColorEnabledChanged(enabled);
}

QString Prismel::defaultColorCaption() const
{
    return d->defaultColorCaption;
}

void Prismel::setDefaultColorCaption(const QString &caption)
{
    if (caption == d->defaultColorCaption)
        return;
    d->defaultColorCaption = caption;
    d->popup->update();
    emit defaultColorCaptionChanged(caption);
}

QColor Prismel::defaultColor() const
{
    return d->defaultColor;
}

void Prismel::setDefaultColor(const QColor &colour)
{
    const QColor stored(opaque(colour));
    // Repaints even when nothing changed; a new colour is rebuilt into the palette because it
    // fills the Default box.
    update();
    if (stored == d->defaultColor)
        return;
    d->defaultColor = stored;
    d->rebuild();
    emit defaultColorChanged(stored);
}

Prismel::ePopupNbColors Prismel::popupNbColors() const
{
    return d->popupNbColors;
}

void Prismel::setPopupNbColors(ePopupNbColors colours)
{
    // A count the palette does not offer is dropped silently; an offered count rebuilds even when
    // unchanged, but the signal fires only on a change.
    if (!offered(colours))
        return;
    const bool changed = colours != d->popupNbColors;
    d->popupNbColors = colours;
    d->rebuild();
    if (changed)
        emit popupNbColorsChanged(colours);
}

Prismel::eStyle Prismel::style() const
{
    return d->style;
}

void Prismel::setStyle(eStyle style)
{
    if (!knownStyle(style))
        return;
    const bool changed = style != d->style;
    d->style = style;
    // Style affects both the face and the palette, but not the layout, so both are only repainted.
    update();
    d->popup->update();
    if (changed)
        emit styleChanged(style);
}

QList<QColor> Prismel::customColors() const
{
    QList<QColor> colours;
    for (QRgb rgb : d->custom)
        colours.append(QColor(rgb));
    return colours;
}

void Prismel::setCustomColors(const QList<QColor> &colours)
{
    // Entries past the end of the list become white, colours beyond the first 16 are ignored, and
    // alpha is dropped.
    for (qsizetype i = 0; i < qsizetype(d->custom.size()); ++i)
        d->custom[size_t(i)] = i < colours.size() ? opaque(colours.at(i)) : qRgb(255, 255, 255);
    d->rebuild();
}

bool Prismel::isPopupVisible() const
{
    return d->popup->isVisible();
}

void Prismel::showPopup()
{
    // A disabled control never opens its palette.
    if (isEnabled())
        d->openPopup();
}

void Prismel::hidePopup()
{
    if (d->popup->isVisible())
        d->popup->hide();
}

QWidget *Prismel::popup() const
{
    return d->popup;
}

void Prismel::readProperties(const PropertyBag &bag)
{
    const QPalette &pal = palette();
    const auto read = [&bag](const QString &name, const QVariant &fallback) {
        return bag.readProperty(name, fallback);
    };
    // setEnabled passes through changeEvent, which emits enabledChanged and closes the palette
    // when disabling.
    setEnabled(storedBool(read(kEnabled, true), true));
    // Stored directly: no repaint and no change report of their own.
    d->selectedColor = storedColour(read(kSelectedColor, kWhite), QColor(255, 255, 255), pal);
    // Read before FullOpenDialog, whose setter checks it.
    d->allowCustomColors = storedBool(read(kAllowCustomColors, true), true);
    // Through its setter, so that it holds only when custom colours are
    // allowed.
    setFullOpenDialog(storedBool(read(kFullOpenDialog, true), true));
    setOtherEnabled(storedBool(read(kOtherEnabled, true), true));
    setOtherCaption(storedText(read(kOtherCaption, kDefaultOtherCaption), kDefaultOtherCaption));
    setDefaultColorEnabled(storedBool(read(kDefaultColorEnabled, true), true));
    setDefaultColorCaption(
        storedText(read(kDefaultColorCaption, kDefaultDefaultCaption), kDefaultDefaultCaption));
    setDefaultColor(storedColour(read(kDefaultColor, kWhite), QColor(255, 255, 255), pal));
    // Stored directly, because setPopupNbColors below rebuilds the palette anyway.
    d->popupCustomColors = storedBool(read(kPopupCustomColors, true), true);
    // Builds the palette from everything read before it.
    const std::optional<int> colours = storedNumber(read(kPopupNbColors, int(Colors16)));
    // A count that does not parse or is not offered falls back to 16 colours.
    setPopupNbColors(colours && offered(*colours) ? ePopupNbColors(*colours) : Colors16);
    const std::optional<int> look = storedNumber(read(kStyle, int(Standard)));
    // A style that does not parse or is unknown falls back to Standard.
    setStyle(look && knownStyle(*look) ? eStyle(*look) : Standard);
    // Repaints for SelectedColor, which was stored without a repaint of its own.
    update();
}

void Prismel::writeProperties(PropertyBag &bag) const
{
    bag.writeProperty(kEnabled, isEnabled(), true);
    // Colours are written as packed RGB numbers, so a system colour that was read in is written
    // back as its current plain RGB value.
    bag.writeProperty(kSelectedColor, colourNumber(d->selectedColor), kWhite);
    bag.writeProperty(kAllowCustomColors, d->allowCustomColors, true);
    bag.writeProperty(kFullOpenDialog, d->fullOpenDialog, true);
    bag.writeProperty(kOtherEnabled, d->otherEnabled, true);
    bag.writeProperty(kOtherCaption, d->otherCaption, kDefaultOtherCaption);
    bag.writeProperty(kDefaultColorEnabled, d->defaultColorEnabled, true);
    bag.writeProperty(kDefaultColorCaption, d->defaultColorCaption, kDefaultDefaultCaption);
    bag.writeProperty(kDefaultColor, colourNumber(d->defaultColor), kWhite);
    bag.writeProperty(kPopupNbColors, int(d->popupNbColors), int(Colors16));
    bag.writeProperty(kPopupCustomColors, d->popupCustomColors, true);
    bag.writeProperty(kStyle, int(d->style), int(Standard));
}

QSize Prismel::sizeHint() const
{
    // Width 64, and height the font height plus 8 but at least 21.
    return { 64, qMax(21, fontMetrics().height() + 8) };
}

QSize Prismel::minimumSizeHint() const
{
    return { 32, 16 };
}

void Prismel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    d->paintFace(painter);
}

void Prismel::mousePressEvent(QMouseEvent *event)
{
    // Only the left button arms a press; the release handler ignores any release without one.
    if (event->button() != Qt::LeftButton)
        return;
    d->pressed = true;
    update();
}

void Prismel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with no matching press on the control, such as the end of a click that closed the
    // palette, does nothing.
    if (event->button() != Qt::LeftButton || !d->pressed)
        return;
    d->pressed = false;
    update();
    // Releasing outside the control cancels, as with a push button.
    if (rect().contains(event->position().toPoint())) {
        if (isPopupVisible())
            hidePopup();
        else
            showPopup();
    }
}

void Prismel::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    d->becomeHot();
}

void Prismel::keyPressEvent(QKeyEvent *event)
{
    // Space toggles the palette; auto-repeat is consumed without toggling, and Shift+Space goes on
    // to the base class.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & Qt::ShiftModifier)) {
        if (!event->isAutoRepeat()) {
            if (isPopupVisible())
                hidePopup();
            else
                showPopup();
        }
        return;
    }
    // Escape is consumed only while the palette is open; otherwise it goes on to the parent.
    if (event->key() == Qt::Key_Escape && isPopupVisible()) {
        hidePopup();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Prismel::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void Prismel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The palette taking the keyboard is not a loss of focus.
    if (event->reason() != Qt::PopupFocusReason)
        hidePopup();
    update();
}

void Prismel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding the control also closes its palette and stops the hover poll.
    hidePopup();
    d->coolDown();
}

void Prismel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling closes the palette, drops a pending press and stops the hover poll; enabling
        // only repaints. enabledChanged is emitted in both cases.
        if (!isEnabled()) {
            hidePopup();
            d->pressed = false;
            d->coolDown();
        }
        update();
        emit enabledChanged(isEnabled());
    }
}
