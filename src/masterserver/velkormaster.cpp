// velkor-master: the master server without a display. Console commands come
// one per line on standard input, log lines go to standard output, and
// SIGINT or SIGTERM stop the service in order before the program ends.

#include "inputlines.h"
#include "masterconsole.h"
#include "masterservice.h"
#include "mslog.h"
#include "stopsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool colourWanted()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDOUT_FILENO) == 1 && qEnvironmentVariableIsEmpty("NO_COLOR");
#else
    return false;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The same names as the program with a display: the same settings and
    // the same scripts folder in the user's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Velkor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.13"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Velkor master server without a display: type console commands on standard input."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption exec(
        QStringList { QStringLiteral("exec") },
        QStringLiteral("Runs the script NAME from \"VL Scripts\" at start."),
        QStringLiteral("NAME"));
    parser.addOption(exec);
    parser.process(app);

    const bool colour = colourWanted();
    MasterService service;
    MasterConsole console(service);
    QObject::connect(&service, &MasterService::logged, &app, [colour](const LogLine &line) {
        writeOut(mslog::terminalLine(line, colour));
    });
    writeOut(mslog::terminalBanner(colour));

    bool stopping = false;
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&](int) {
        if (stopping) {
            // Asked twice: the operator does not want to wait for the web
            // directory's answer.
            QCoreApplication::exit(1);
            return;
        }
        stopping = true;
        console.shutdown([] { QCoreApplication::quit(); });
    });

    InputLines input(0);
    QObject::connect(&input, &InputLines::line, &console, &MasterConsole::type);

    if (parser.isSet(exec))
        console.execute(u"exec " + parser.value(exec));

    return QCoreApplication::exec();
}
