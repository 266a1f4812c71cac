/*
 * Shows a coloured one-line warning under text boxes, listing the characters wire::unsendable
 * finds in their text. Each character is listed once, in order of first appearance across the
 * boxes. WatchWireText styles the label and connects each line edit or plain text edit to a shared
 * update closure. It then runs the closure once, so the label starts right. The closure holds
 * guarded pointers, so a box deleted meanwhile is skipped.
 */
#include "wirewarning.h"

#include "wiretext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

const QColor kWarningColour(0xb0, 0x40, 0x00);

// A character as the warning shows it: itself when it can be seen, else
// its code point (an invisible or direction-changing character would hide
// or reorder the warning).
QString shown(const QString &character)
{
    // A two-unit string is taken as a surrogate pair and combined into one code point; otherwise
    // its first unit is the code point.
    const char32_t code = character.size() == 2
        ? QChar::surrogateToUcs4(character.at(0), character.at(1))
        : char32_t(character.at(0).unicode());
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        // Padded to at least four hex digits, then upper-cased: code 0x200b shows as "U+200B", and
        // a code point above 0xFFFF gets five or six digits.
        return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    default:
        return character;
    }
}

// Any other widget type gives empty text, so it adds no characters.
QString textOf(const QWidget *box)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(box))
        return plain->toPlainText();
    return {};
}

} // namespace

QString WireWarningText(const QStringList &characters)
{
    // An empty result is what hides the label in the update closure.
    if (characters.isEmpty())
        return {};
    QStringList parts;
    for (const QString &character : characters)
        parts.append(shown(character));
    return u"Others will see \"?\" in place of: " + parts.join(u' ');
}

void WatchWireText(QLabel *warning, const QList<QWidget *> &boxes, bool keepRoom)
{
    // Plain text, so a listed "<" or "&" is shown as itself and not read as markup.
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(false);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, kWarningColour);
    warning->setPalette(palette);
    QSizePolicy policy = warning->sizePolicy();
    // However many characters, the label never widens its window.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    // With keepRoom, hiding the label keeps its space in the layout.
    policy.setRetainSizeWhenHidden(keepRoom);
    warning->setSizePolicy(policy);
    // One line of the current font is reserved even when the text is empty.
    warning->setMinimumHeight(warning->fontMetrics().height());

    QList<QPointer<QWidget>> watched;
    for (QWidget *box : boxes)
        watched.append(box);
    // The pointers are captured by value; connecting with warning as context ends the connections
    // when the label is destroyed.
    const auto update = [warning, watched] {
        QStringList characters;
        for (const QPointer<QWidget> &box : watched) {
            if (!box)
                continue;
            // Duplicates are dropped across all boxes, not just within one.
            for (const QString &character : wire::unsendable(textOf(box))) {
                if (!characters.contains(character))
                    characters.append(character);
            }
        }
        const QString text = WireWarningText(characters);
        warning->setText(text);
        warning->setToolTip(text);
        warning->setVisible(!text.isEmpty());
    };
    for (QWidget *box : boxes) {
        // Boxes of other types are not watched and never trigger an update.
        if (auto *line = qobject_cast<QLineEdit *>(box))
            QObject::connect(line, &QLineEdit::textChanged, warning, update);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
            QObject::connect(plain, &QPlainTextEdit::textChanged, warning, update);
    }
    // Runs once now, so text already in the boxes is reflected before any change.
    update();
}
