/*
 * Sets size policies and fixed sizes on given widgets, so that windows keep their size and labels
 * line up. Each helper acts once on what it is given and keeps no state.
 */
#include "windowlayout.h"

#include <QLabel>
#include <QLayout>
#include <QSizePolicy>
#include <QWidget>

void KeepRoomWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void HoldSize(QWidget *window)
{
    // The layout is activated before the size hint is taken, so the fixed size follows the content
    // as laid out now.
    if (QLayout *layout = window->layout()) {
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        layout->activate();
    }
    window->setFixedSize(window->sizeHint());
}

void NeverWiden(QLabel *label)
{
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    // What the row has to spare goes to the text, not to its neighbours.
    policy.setHorizontalStretch(1);
    label->setSizePolicy(policy);
}

void AlignLabels(const QList<QLabel *> &labels)
{
    // Example: hints of 60, 85 and 72 give every label a minimum width of 85. An empty list sets
    // nothing.
    int widest = 0;
    for (const QLabel *label : labels)
        widest = qMax(widest, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(widest);
}
