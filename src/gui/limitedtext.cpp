/*
 * Shows texts longer than a limit cut short with an ellipsis, while keeping the whole text
 * retrievable. Line edits carry the stored and shown forms as dynamic properties. Combo entries
 * carry the whole text in a private item data role. text and itemText read these back, so a box
 * only returns its stored text after setText or setItems filled it.
 */
#include "limitedtext.h"

#include "plaintip.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

namespace limited {

namespace {

constexpr char kStored[] = "velkorStoredText";
constexpr char kShown[] = "velkorShownText";
constexpr char kWatched[] = "velkorLimitedWatched";
constexpr int kWholeRole = Qt::UserRole + 0x4c54; // clear of the roles callers use
const QChar kEllipsis(0x2026);

// Room for a short name before a combo box clips it.
constexpr int kComboCharacters = 16;

} // namespace

QString elided(const QString &text, int maxLength)
{
    if (maxLength <= 0)
        return {};
    if (text.size() <= maxLength)
        return text;
    // Example: "abcdef" with maxLength 4 keeps "abc" and adds the ellipsis, four characters in
    // all.
    qsizetype keep = maxLength - 1;
    // A cut right after a high surrogate would strand half a pair, so one more unit goes; the
    // result is then one shorter than maxLength.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + kEllipsis;
}

void setText(QLineEdit *box, const QString &stored, int maxLength)
{
    const QString shown = elided(stored, maxLength);
    // The elided form never exceeds maxLength, so setting the limit first does not truncate it.
    box->setMaxLength(maxLength);
    box->setText(shown);
    // Puts the cursor at the start so the beginning of the text is what shows.
    box->setCursorPosition(0);
    box->setToolTip(shown == stored ? QString() : plainToolTip(stored));
    box->setProperty(kStored, stored);
    box->setProperty(kShown, shown);
    // The flag makes repeated setText calls on one box connect the handler only once.
    if (!box->property(kWatched).toBool()) {
        box->setProperty(kWatched, true);
        // Once changed, the box no longer stands for the stored text.
        QObject::connect(box, &QLineEdit::textEdited, box, [box] {
            // kShown is read when the edit happens, so a later setText on the same box is
            // honoured.
            if (box->text() != box->property(kShown).toString())
                box->setToolTip(QString());
        });
    }
}

QString text(const QLineEdit *box)
{
    const QVariant shown = box->property(kShown);
    // Editing back to exactly the shown form again stands for the stored text.
    if (shown.isValid() && shown.toString() == box->text())
        return box->property(kStored).toString();
    return box->text();
}

void setItems(QComboBox *box, const QStringList &items, int maxLength)
{
    keepWidth(box);
    box->clear();
    for (const QString &item : items) {
        const QString shown = elided(item, maxLength);
        box->addItem(shown);
        const int index = box->count() - 1;
        // The index is taken after addItem, so it is the entry just appended.
        box->setItemData(index, item, kWholeRole);
        if (shown != item)
            box->setItemData(index, plainToolTip(item), Qt::ToolTipRole);
    }
}

QString itemText(const QComboBox *box, int index)
{
    const QVariant whole = box->itemData(index, kWholeRole);
    return whole.isValid() ? whole.toString() : box->itemText(index);
}

void keepWidth(QComboBox *box)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kComboCharacters);
}

} // namespace limited
