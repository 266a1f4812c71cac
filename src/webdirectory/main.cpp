// velkor-directory: the web directory that Velkor and its master servers
// ask for the lobby list, the caller's address, updates and bug reports.

#include "addresshelpers.h"
#include "directoryhttpserver.h"
#include "directoryservice.h"
#include "directorystore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of the socket pair that carries a signal into the event loop. The handler writes to
// end 0 and the notifier reads end 1; both stay -1 until socketpair succeeds in main.
int g_signalPipe[2] = { -1, -1 };

// Installed for SIGINT and SIGTERM alike; the signal number is ignored, since either one ends the
// service the same way.
void signalArrived(int)
{
    // The byte's value is never looked at; only its arrival wakes the notifier.
    const char byte = 1;
    // Nothing but a write may happen in a signal handler; the event loop
    // reads the byte and stops.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// Encodes the line as UTF-8, appends one newline and flushes at once, so each log line reaches a
// pipe or file as soon as it is written instead of when a buffer fills.
void printLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Prints the message and a hint to stderr and returns 2, the status for bad arguments. Failures
// after the arguments are accepted return 1 instead.
int usageError(const QString &message)
{
    printLine(stderr, u"velkor-directory: " + message);
    printLine(stderr, QStringLiteral("Try 'velkor-directory --help'."));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object comes first because parser.process needs it. The names set next
    // decide the AppDataLocation folder behind the default database path, so they must be set
    // before writableLocation is called.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-directory"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKOR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The web directory of Velkor: lobby list, master-server registration, the caller's "
        "address, update check and bug reports, under /masterserver/master1/asp/."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address to listen on (default "
                                                         "127.0.0.1; 0.0.0.0 for every one)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 8470; 0 "
                                                       "takes a free one)."),
                                        QStringLiteral("port"), QStringLiteral("8470"));
    const QString defaultDatabase
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/directory.sqlite";
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            u"SQLite file of lobbies and bug reports (default "
                                                + defaultDatabase + u").",
                                            QStringLiteral("file"), defaultDatabase);
    const QCommandLineOption latestOption(
        QStringLiteral("latest-version"),
        QStringLiteral("Version that the update check answers (default %1).")
            .arg(QStringLiteral(VELKOR_VERSION)),
        QStringLiteral("version"), QStringLiteral(VELKOR_VERSION));
    const QCommandLineOption expiryOption(
        QStringLiteral("lobby-expiry"),
        QStringLiteral("Seconds a lobby stays listed without being created, updated or "
                       "heart-beaten (default 300)."),
        QStringLiteral("seconds"), QStringLiteral("300"));
    parser.addOptions({ listenOption, portOption, databaseOption, latestOption, expiryOption });
    // process prints help or version, or reports an unknown option, and exits on its own; only
    // stray positional arguments are left to check afterwards.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"unexpected argument " + parser.positionalArguments().constFirst());

    const QHostAddress address(parser.value(listenOption));
    // Text that is not a literal address, such as a host name, parses to a null address and is
    // refused here.
    if (address.isNull() || address.protocol() == QAbstractSocket::UnknownNetworkLayerProtocol)
        return usageError(u"not an address to listen on: " + parser.value(listenOption));
    bool ok = false;
    // toUInt fails on signs and letters, so "-1" and "abc" are refused. 0 passes and lets the
    // system choose a port, which is why the startup line prints serverPort() rather than this
    // value.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return usageError(u"not a port: " + parser.value(portOption));
    webdirectory::ServiceOptions options;
    options.latestVersion = parser.value(latestOption);
    if (!IsVersionText(options.latestVersion))
        return usageError(u"not a version: " + options.latestVersion);
    const int expirySeconds = parser.value(expiryOption).toInt(&ok);
    // Accepts 1 to 86400 seconds, one day; the default 300 becomes 300000 ms on the next line.
    if (!ok || expirySeconds < 1 || expirySeconds > 24 * 60 * 60)
        return usageError(u"not a number of seconds from 1 to 86400: "
                          + parser.value(expiryOption));
    options.lobbyExpiryMs = qint64(expirySeconds) * 1000;

    const QString databasePath = parser.value(databaseOption);
    // Creates the database's folder first. A failure here is not checked, because store.open then
    // fails and reports it.
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    webdirectory::DirectoryStore store;
    if (!store.open(databasePath)) {
        printLine(stderr, u"velkor-directory: cannot open the database " + store.errorString());
        return 1;
    }

    webdirectory::DirectoryService service(store, options);
    // The handler captures service by reference. service is declared before server, so it is
    // destroyed after it and outlives every request.
    webdirectory::DirectoryHttpServer server(
        [&service](const webdirectory::Request &request) { return service.handle(request); });
    QObject::connect(&server, &webdirectory::DirectoryHttpServer::requestLogged, &app,
                     [](const QString &line) { printLine(stdout, line); });
    if (!server.listen(address, static_cast<quint16>(port))) {
        printLine(stderr,
                  u"velkor-directory: cannot listen on " + address.toString() + u':'
                      + QString::number(port) + u": " + server.errorString());
        return 1;
    }

    // The pair is made only after listening succeeded and before the handlers are installed, so
    // the handler never writes to a descriptor of -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        printLine(stderr, QStringLiteral("velkor-directory: cannot watch for signals"));
        return 1;
    }
    // Watches end 1, so each byte the handler writes wakes the event loop.
    QSocketNotifier notifier(g_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        // Reading the byte drains the socket, so the notifier does not fire again for the same
        // signal.
        [[maybe_unused]] const ssize_t read = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = signalArrived;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes a system call the signal interrupted instead of making it fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A log reader that went away must not end the service.
    std::signal(SIGPIPE, SIG_IGN);

    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? u'[' + address.toString() + u']'
        : address.toString();
    printLine(stdout,
              u"velkor-directory " + QCoreApplication::applicationVersion()
                  + u" listening on http://" + host + u':' + QString::number(server.serverPort())
                  + u"/ with database "
                  + QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath()));
    // exec returns once quit runs from the notifier, and its status becomes the process exit
    // status.
    const int status = QCoreApplication::exec();
    printLine(stdout, QStringLiteral("velkor-directory stopped"));
    return status;
}
