#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Names, chat lines and reports travel in Windows-1252: a character it lacks
// reaches the other side as "?". A warning label under the boxes where such
// text is typed says so while it is typed; sending stays possible.

// The warning for characters, or an empty text when there are none.
[[nodiscard]] QString WireWarningText(const QStringList &characters);

// Keeps warning up to date with the text of boxes (line edits and plain
// text edits), hidden while everything can be carried. With keepRoom the
// label's line stays reserved while hidden, so that a fixed-size window does
// not move.
void WatchWireText(QLabel *warning, const QList<QWidget *> &boxes, bool keepRoom);
