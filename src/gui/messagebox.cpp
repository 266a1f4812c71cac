/*
 * Routes every message box through one function-local handler. When setHandler has installed one,
 * show hands it the request and returns its answer. Otherwise show builds a modal QMessageBox from
 * the mapped icon and buttons and maps the clicked standard button back to an Answer.
 * dismissAnswer gives the answer for a box closed without a choice; show also uses it for any
 * result it does not map.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace msgbox {
namespace {

Handler &handler()
{
    // A function-local static exists on first use, whatever the order of static initialisation; it
    // stays empty until setHandler fills it.
    static Handler installed;
    return installed;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    // Icon::None, or any value outside the enum, gives no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton toQt(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Retry:
        return QMessageBox::Retry;
    }
    // Any unmapped value gives NoButton.
    return QMessageBox::NoButton;
}

} // namespace

// Ok alone answers Ok and YesNo answers No; every set with a Cancel button answers Cancel.
Answer dismissAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel:
        break;
    }
    return Answer::Cancel;
}

Answer show(QWidget *parent, const QString &text, const QString &title, Icon icon, Buttons buttons,
            std::optional<Answer> defaultAnswer)
{
    const Request request { parent, text, title, icon, buttons, defaultAnswer };
    // The handler is consulted before any widget is made, so while it is installed no real window
    // appears.
    if (handler())
        return handler()(request);

    QMessageBox box(toQt(icon), title, text, toQt(buttons), parent);
    box.setTextFormat(Qt::PlainText); // texts may hold peer names
    // An explicit default wins; otherwise Yes is the default on Yes/No boxes, and other boxes keep
    // QMessageBox's own choice.
    if (defaultAnswer)
        box.setDefaultButton(toQt(*defaultAnswer));
    else if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)
        box.setDefaultButton(QMessageBox::Yes);
    // exec returns the standard button that closed the box; anything else falls through to
    // dismissAnswer.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        break;
    }
    return dismissAnswer(buttons);
}

Handler setHandler(Handler next)
{
    // The old handler is moved out before the new one is stored, so the caller can reinstall it
    // later to restore the previous behaviour.
    Handler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

} // namespace msgbox
