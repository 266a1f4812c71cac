// The program as the memory and chat relay benchmarks start it: the real
// start-up (splash, main window) with the player's settings, then a session
// of eight hosted from the main window as a player would, through the
// hosting options. Not a benchmark of its own.
//
// Usage: bench_host <port>. Prints "hosting" once the session listens on
// port (or "failed: ..."), then answers lines on standard input:
// "stats" with "stats <blocks> <characters> <heap bytes in use> <block cap>"
// of the chat view, "quit" by ending the program.

#include "artwork.h"
#include "colouredtext.h"
#include "forms.h"
#include "frmmain.h"
#include "frmserveroptions.h"
#include "frmsession.h"
#include "messagebox.h"
#include "programend.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Opens the hosting options from the main window and starts the session,
// one step per tick, as the windows appear.
class Driver final : public QObject
{
public:
    explicit Driver(quint16 port)
        : m_port(port)
    {
        connect(&m_tick, &QTimer::timeout, this, &Driver::step);
        m_tick.start(20);
        m_clock.start();
    }

private:
    void step()
    {
        if (m_clock.elapsed() > 60000)
            return fail("no session after a minute");
        if (m_stage == 0) {
            auto *main = FindForm<FrmMain>(QStringLiteral("FrmMain"));
            if (main && main->isVisible()) {
                main->StartMP();
                m_stage = 1;
            }
        } else if (m_stage == 1) {
            auto *options = FindForm<FrmServerOptions>(QStringLiteral("FrmServerOptions"));
            if (!options || !options->isVisible())
                return;
            options->findChild<QLineEdit *>(QStringLiteral("txtPort"))
                ->setText(QString::number(m_port));
            auto *players = options->findChild<QComboBox *>(QStringLiteral("cboMaxPlayers"));
            players->setCurrentIndex(players->count() - 1);
            m_stage = 2;
            options->findChild<QPushButton *>(QStringLiteral("cmdCreate"))->click();
        } else if (m_stage == 2) {
            FrmSession *session = FrmSession::running();
            if (session && session->isVisible() && session->endpoint().listeningPort() == m_port
                && session->endpoint().session().MaxPlayers == 8) {
                m_tick.stop();
                say("hosting");
            }
        }
    }

    void fail(const char *why)
    {
        m_tick.stop();
        say(QByteArray("failed: ") + why);
        program::end(1);
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    quint16 m_port;
    int m_stage = 0;
};

void answer(const QByteArray &question)
{
    if (question == "quit") {
        if (FrmSession *session = FrmSession::running())
            session->boolForceClose = true;
        program::end(0);
    } else if (question == "stats") {
        const FrmSession *session = FrmSession::running();
        const QTextEdit *view
            = session ? session->findChild<QTextEdit *>(QStringLiteral("rtbChat")) : nullptr;
        const QTextDocument *document = view ? view->document() : nullptr;
        const struct mallinfo2 heap = mallinfo2();
        say("stats " + QByteArray::number(document ? document->blockCount() : 0) + ' '
            + QByteArray::number(document ? document->characterCount() : 0) + ' '
            + QByteArray::number(qulonglong(heap.uordblks)) + ' '
            + QByteArray::number(maxLines(view)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor"));
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.13"));
    QApplication::setWindowIcon(artwork::programIcon());
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUShort()) : 0;
    if (port == 0) {
        say("failed: usage: bench_host <port>");
        return 2;
    }

    // A box would wait for a click that never comes: it is told instead.
    msgbox::setHandler([](const msgbox::Request &request) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(request.text));
        return msgbox::dismissAnswer(request.buttons);
    });

    Driver driver(port);
    QByteArray input;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &stdinNotifier, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            stdinNotifier.setEnabled(false);
            answer("quit");
            return;
        }
        input.append(buffer, got);
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            answer(input.left(end).trimmed());
            input.remove(0, end + 1);
        }
    });
    return startup::Run({});
}
