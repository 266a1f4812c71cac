#pragma once

#include <QList>

class QLabel;
class QWidget;

// Layout rules that the windows share. A window of fixed size keeps it while
// its content changes, and the boxes of groups side by side line up.

// widget keeps its room in the layout while hidden, so that showing it (a
// progress bar while something runs) moves nothing.
void KeepRoomWhenHidden(QWidget *widget);

// window keeps the size it has now, whatever its pages or texts ask for
// later (a page with wrapped text asks for a different height).
void HoldSize(QWidget *window);

// label takes the width its layout gives it, however long its text: a long
// status line is cut at the window's edge instead of widening the window.
void NeverWiden(QLabel *label);

// Gives every label the width of the widest, so that the boxes beside them
// line up across groups that lay out on their own.
void AlignLabels(const QList<QLabel *> &labels);
