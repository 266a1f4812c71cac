#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

// Names are held to a length where they are typed, but a stored name may be
// longer (an older version, a hand-edited store) and a lobby sends what it
// likes. Such a text is shown elided and kept whole: it is never cut when it
// is saved, unless the user changes it.
namespace limited {

// text when it has at most maxLength characters, else its start and "…" in
// maxLength characters; a character outside the Basic Multilingual Plane is
// never split.
[[nodiscard]] QString elided(const QString &text, int maxLength);

// Shows stored in box and lets the user type at most maxLength characters.
// A longer stored text is shown elided, the whole of it as the tool tip.
void setText(QLineEdit *box, const QString &stored, int maxLength);
// What box stands for: the stored text while its elided form is untouched,
// else what the user made of it.
[[nodiscard]] QString text(const QLineEdit *box);

// Replaces the entries of box by items, each shown elided to maxLength, and
// keeps the size of box from following its longest entry.
void setItems(QComboBox *box, const QStringList &items, int maxLength);
// The whole text of an entry added by setItems (else the entry's text).
[[nodiscard]] QString itemText(const QComboBox *box, int index);

// Keeps the width of box from following its entries: a long entry is
// clipped (and elided in the drop-down), never widens the window.
void keepWidth(QComboBox *box);

} // namespace limited
