// Memory: resident memory of the program hosting a session of eight players
// after 1,000 chat lines (target at most 80 MiB), and what it gains from
// there to 10,000 lines beside what its chat view keeps, beside a minimal
// Qt Widgets program showing one empty window, in the same run.
//
// The host is bench_host: the program's own start-up, main window and
// session window, hosting from the main window as a player would, in a
// process of its own on a private Xvfb. Its resident memory is read from
// /proc/PID/status. The seven clients are the session tests' peers (real
// endpoints over real sockets on 127.0.0.1) in this process.
//
// Usage: bench_memory [lines]   (10,000 by default)

#include "benchsupport.h"
#include "sessiontestpeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Clients = 7;
constexpr int Batch = 70;

const char *const Phrases[] = {
    "anyone up for another round on this map?",
    "^1nice shot!^0 where did that come from",
    "brb, getting a drink",
    "rpg behind the crate again, classic",
    "gg all, that was close",
    "who keeps taking the atomic health",
    "lag spike, sorry",
    "^4coop next?^0 I'd like to try E2 on Come Get Some",
};

QString lineText(int n)
{
    return QStringLiteral("round %1: %2").arg(n / 100).arg(QLatin1String(Phrases[n % 8]));
}

double mib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// Reads the resident memory of pid once it has settled (two readings a
// quarter of a second apart agree within 64 KiB, or two seconds passed).
qint64 settledRss(qint64 pid)
{
    qint64 last = bench::statusKiB(pid, "VmRSS");
    for (int i = 0; i < 8; ++i) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 now = bench::statusKiB(pid, "VmRSS");
        if (qAbs(now - last) <= 64)
            return now;
        last = now;
    }
    return last;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Checkpoint
{
    int lines;
    qint64 rssKiB;
    bench::HostProcess::ViewStats view;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::clamp(std::atoi(argv[1]), 1000, 100000) : 10000;

    bench::PlayerFolders folders;
    if (!folders.prepare())
        return 1;
    bench::XServer x;
    if (!x.start(false))
        return 1;

    // The baseline first, alone on the display.
    qint64 minimalKiB = 0;
    {
        QProcess minimal;
        minimal.setProcessEnvironment(folders.environment(x.display()));
        minimal.start(QStringLiteral(BENCH_MINIMAL_PROGRAM), {});
        if (!minimal.waitForStarted(5000))
            return 1;
        QThread::msleep(500);
        minimalKiB = settledRss(minimal.processId());
        minimal.kill();
        minimal.waitForFinished(5000);
    }

    const quint16 port = bench::freePort();
    bench::HostProcess host;
    if (port == 0 || !host.start(folders, x.display(), port))
        return 1;
    const qint64 aloneKiB = settledRss(host.pid());

    std::vector<std::unique_ptr<sessiontest::Peer>> peers;
    for (int i = 0; i < Clients; ++i) {
        auto peer = std::make_unique<sessiontest::Peer>(u'^' + QString::number(i + 1) + u"Player"
                                                        + QString::number(i + 1));
        // One after the other: the host lets one address authorise only two
        // connections at a time.
        SessionEndpoint *endpoint = peer->endpoint.get();
        if (!endpoint->SendGreeting(sessiontest::Loopback, port)
            || !waitFor([endpoint] { return endpoint->firstStateHandled(); }, 10000)) {
            std::fprintf(stderr, "client %d did not get in\n", i + 1);
            return 1;
        }
        peers.push_back(std::move(peer));
    }
    const auto everyoneIn = [&] {
        for (const auto &peer : peers) {
            if (!peer->endpoint->firstStateHandled() || peer->endpoint->CountPlayers() != 8)
                return false;
        }
        return true;
    };
    if (!waitFor(everyoneIn, 20000)) {
        std::fprintf(stderr, "the seven clients did not all get in\n");
        return 1;
    }
    const qint64 joinedKiB = settledRss(host.pid());

    std::vector<int> sentBy(Clients, 0);
    int sent = 0;
    const auto delivered = [&] {
        for (int i = 0; i < Clients; ++i) {
            if (peers[size_t(i)]->chats.size() < sent - sentBy[size_t(i)])
                return false;
        }
        return true;
    };
    std::vector<Checkpoint> checkpoints;
    const std::vector<int> marks { 1000, 2000, 3000, 5000, 7500, 10000, 20000, 50000, 100000 };
    for (const int mark : marks) {
        if (mark > total)
            break;
        while (sent < mark) {
            const int until = std::min(mark, sent + Batch);
            for (; sent < until; ++sent) {
                const int from = sent % Clients;
                peers[size_t(from)]->endpoint->sendChat(sessiontest::styled(lineText(sent)));
                ++sentBy[size_t(from)];
            }
            if (!waitFor(delivered, 30000)) {
                std::fprintf(stderr, "lines were lost on the way after %d\n", sent);
                return 1;
            }
        }
        const qint64 rss = settledRss(host.pid());
        checkpoints.push_back({ mark, rss, host.stats() });
    }
    host.stop();

    std::printf("memory: the program hosting eight players (bench_host: its own start-up, main "
                "window and session window) on Xvfb %s; seven test peers in this process\n",
                qPrintable(x.display()));
    std::printf("  minimal Qt Widgets window:     %6.1f MiB resident\n", mib(minimalKiB));
    std::printf("  host, session open, alone:     %6.1f MiB\n", mib(aloneKiB));
    std::printf("  host, eight players:           %6.1f MiB\n", mib(joinedKiB));
    std::printf("  %8s %10s %10s %8s %10s\n", "lines", "RSS MiB", "heap MiB", "blocks",
                "characters");
    for (const Checkpoint &c : checkpoints) {
        std::printf("  %8d %10.1f %10.1f %8lld %10lld\n", c.lines, mib(c.rssKiB),
                    double(c.view.heapInUse) / 1048576.0, static_cast<long long>(c.view.blocks),
                    static_cast<long long>(c.view.characters));
    }
    const Checkpoint &first = checkpoints.front();
    const Checkpoint &last = checkpoints.back();
    std::printf("  after 1,000 lines: %.1f MiB, target at most 80 MiB: %s; ratio to the minimal "
                "window %.2f\n",
                mib(first.rssKiB), mib(first.rssKiB) <= 80 ? "met" : "missed",
                minimalKiB > 0 ? double(first.rssKiB) / double(minimalKiB) : 0.0);
    std::printf("  1,000 to %d lines: RSS %+.1f MiB, heap %+.1f MiB; the chat view keeps at most "
                "%lld blocks and went from %lld to %lld blocks (%+.0f KiB of text)\n",
                last.lines, mib(last.rssKiB - first.rssKiB),
                double(last.view.heapInUse - first.view.heapInUse) / 1048576.0,
                static_cast<long long>(last.view.blockCap),
                static_cast<long long>(first.view.blocks), static_cast<long long>(last.view.blocks),
                double(last.view.characters - first.view.characters) * 2 / 1024.0);
    // Once the view is full, nothing should grow any more.
    const auto full
        = std::find_if(checkpoints.begin(), checkpoints.end(), [&](const Checkpoint &c) {
              return c.view.blockCap > 0 && c.view.blocks >= c.view.blockCap;
          });
    if (full != checkpoints.end() && full->lines < last.lines) {
        std::printf("  from %d lines (chat view full) to %d: RSS %+.1f MiB, heap %+.2f MiB\n",
                    full->lines, last.lines, mib(last.rssKiB - full->rssKiB),
                    double(last.view.heapInUse - full->view.heapInUse) / 1048576.0);
    }
    return 0;
}
