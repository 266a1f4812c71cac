/*
 * Turns the command-line words into the first windows and drives the whole run. Run hands the
 * words to ProcessCommandLine, which either warns of an invalid word and ends the program, or
 * opens the splash, clean-up and master-server windows in the order DecideCommandLine gives. The
 * event loop runs only if nothing ended the program during that step. Whatever parentless
 * top-level windows remain are deleted afterwards. The one-at-a-time helpers look for an existing
 * window by object name before creating one, and Today reads a replaceable date source that
 * CheckLastRun uses to decide the update check.
 */
#include "startup.h"

#include "programend.h"

#include "forms.h"
#include "frmclean.h"
#include "frmmain.h"
#include "frmmasterserver.h"
#include "frmsplash.h"
#include "masterconsole.h"
#include "masterservice.h"
#include "messagebox.h"
#include "optionswindows.h"
#include "settings.h"
#include "vl.h"

#include <QApplication>
#include <QPointer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace startup {

namespace {

const QString kArgumentsTitle = QStringLiteral("Velkor - Command Arguments");

// A function-local static gives one source for the process; it starts empty, so Today reads the
// clock until a test sets one.
DateSource &dateSource()
{
    static DateSource source;
    return source;
}

// Shows window, creating it first when none of that name is loaded.
template <typename T>
T *showSingle(const QString &name, const std::function<void(T *)> &created = {})
{
    T *window = FindForm<T>(name);
    if (window && !window->isVisible() && window->testAttribute(Qt::WA_DeleteOnClose)) {
        // Closed and waiting for deletion: it must not come back.
        window->setObjectName(QString());
        window = nullptr;
    }
    // The created hook runs only for a new window, so connections made there are made once per
    // window.
    if (!window) {
        window = new T();
        if (created)
            created(window);
    }
    // Enabled as well as shown, since a found window may have been left disabled.
    window->setEnabled(true);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace

QStringList CommandLineWords()
{
#ifdef Q_OS_WIN
    // Windows hands over one text; Qt's argv has already merged blanks and
    // dropped empty words, which the program treats as invalid.
    return SplitCommandLine(ArgumentsOf(QString::fromWCharArray(GetCommandLineW())));
#else
    // mid(1) drops the first argument, the program itself.
    return QCoreApplication::arguments().mid(1);
#endif
}

void ProcessCommandLine(const QStringList &words)
{
    const CommandLineDecision decision = DecideCommandLine(words);
    // An invalid word stops before any action runs, so no window opens next to the warning.
    if (decision.invalidWord) {
        msgbox::show(nullptr, u"Invalid argument: " + *decision.invalidWord, kArgumentsTitle,
                     msgbox::Icon::Warning);
        program::end();
        return;
    }

    for (const StartAction action : decision.actions) {
        switch (action) {
        case StartAction::Splash:
            ShowSplash();
            break;
        case StartAction::CleanUp:
            ShowCleanUp();
            break;
        case StartAction::MasterServer:
            ShowMasterServer();
            break;
        }
    }
}

int Run(const QStringList &words)
{
    ProcessCommandLine(words);
    // When ProcessCommandLine has already ended the program, as it does for an invalid word, exec
    // is skipped and program::status is returned instead.
    const int status = program::ended() ? program::status() : QApplication::exec();
    // Runs on both paths, so windows made before an early end are still deleted.
    DeleteAllWindows();
    return status;
}

FrmSplash *ShowSplash()
{
    auto *splash = new FrmSplash();
    splash->show();
    // Load runs after show, so the splash is on screen while it loads.
    splash->Load();
    return splash;
}

FrmMasterServer *ShowMasterServer()
{
    auto *window = FindForm<FrmMasterServer>(QStringLiteral("FrmMasterServer"));
    if (!window) {
        auto *service = new MasterService();
        window = new FrmMasterServer(service, new MasterConsole(*service));
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

FrmClean *ShowCleanUp()
{
    return showSingle<FrmClean>(QStringLiteral("FrmClean"));
}

FrmMain *ShowMainWindow()
{
    return showSingle<FrmMain>(QStringLiteral("FrmMain"), [](FrmMain *window) {
        // The window is the connection's context, so the connection goes away with the window.
        QObject::connect(window, &FrmMain::exitRequested, window, [] { program::end(); });
    });
}

void InitGlobals()
{
    VL::instance().SessionWelcomeMsg = QStringLiteral("\r\n^3Welcome to ^2T^4A^1R^9nwick ^3Velkor");
}

bool UpdateCheckDue(const QString &lastRun, const QDate &today)
{
    // Surrounding blanks are trimmed; text that is not an ISO date gives an invalid date, and then
    // no check is due.
    const QDate last = QDate::fromString(lastRun.trimmed(), Qt::ISODate);
    if (!last.isValid() || !today.isValid())
        return false;
    // daysTo counts whole days: a gap of 5 gives 5 > 4 and is due, a gap of 4 is not.
    return last.daysTo(today) > 4;
}

void CheckLastRun(QWidget *owner)
{
    const QDate today = Today();
    if (UpdateCheckDue(settings::lastRun(), today))
        options::ShowUpdates(owner);
    // Written whether or not the check ran, so the next check waits for another gap of more than
    // four days.
    settings::setLastRun(today);
}

QDate Today()
{
    return dateSource() ? dateSource()() : QDate::currentDate();
}

DateSource setDateSource(DateSource source)
{
    // std::exchange stores the new source and hands back the old one, so a test can put it back
    // afterwards.
    return std::exchange(dateSource(), std::move(source));
}

void DeleteAllWindows()
{
    // QPointer turns null when deleting an earlier window also deletes a later one, and deleting
    // null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Only windows without a parent are deleted here; child windows go with their parents.
        if (!window->parentWidget())
            windows.append(window);
    }
    for (const QPointer<QWidget> &window : std::as_const(windows))
        delete window.data();
}

} // namespace startup
