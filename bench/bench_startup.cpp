// Start-up: from process start to the main window shown, with the settings
// of a player who has set Velkor up, beside a minimal Qt Widgets program
// that shows one empty window, in the same run. Target: within 0.3 s of the
// minimal program plus the splash's own fixed wait.
//
// Both programs run unchanged on a private Xvfb with openbox (when
// installed). This process watches the X server: "shown" is the moment the
// first normal window (not the splash) is mapped and its first picture has
// been drawn into it (the DAMAGE extension reports the first drawing).
// Nothing in either program is told that it is measured.
//
// Usage: bench_startup [rounds]

#include "benchsupport.h"
#include "frmsplash.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Limit on one run, from spawn to the first drawing of the target window; a run past it ends the
// benchmark.
constexpr int RunTimeoutMs = 30000;

// Interns name with a blocking round trip; a failed request gives XCB_ATOM_NONE, and the reply is
// freed with free.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Watches the X server for a program's first normal window.
class Watcher
{
public:
    // Must succeed before wait, reset or managed is called; xcb_connect returns a connection even
    // on failure, which has_error reveals.
    bool open(const QString &display)
    {
        m_connection = xcb_connect(qPrintable(display), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        // Watches the first screen's root window.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_type = atom(m_connection, "_NET_WM_WINDOW_TYPE");
        m_normal = atom(m_connection, "_NET_WM_WINDOW_TYPE_NORMAL");
        m_name = atom(m_connection, "_NET_WM_NAME");
        m_utf8 = atom(m_connection, "UTF8_STRING");
        m_wmCheck = atom(m_connection, "_NET_SUPPORTING_WM_CHECK");

        const xcb_query_extension_reply_t *damage
            = xcb_get_extension_data(m_connection, &xcb_damage_id);
        // Without DAMAGE the first drawing cannot be seen, so open fails.
        if (!damage || !damage->present)
            return false;
        // DAMAGE event codes start at first_event, which wait adds to XCB_DAMAGE_NOTIFY.
        m_damageEvent = damage->first_event;
        // The version is queried before any other DAMAGE request, as the extension requires; its
        // reply is only freed.
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));

        // SubstructureNotify on the root brings a CreateNotify for each top-level window.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }

    ~Watcher()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Whether a window manager has announced itself.
    bool managed()
    {
        // Reads one WINDOW from _NET_SUPPORTING_WM_CHECK on the root; an empty or missing property
        // means no manager has announced itself.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, m_wmCheck, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool found = reply && xcb_get_property_value_length(reply) > 0;
        free(reply);
        return found;
    }

    // Times are milliseconds since spawn; -1 means not seen.
    struct Shown
    {
        double mappedMs = -1;
        double drawnMs = -1;
        QString title;
    };

    // Runs until the first normal window is mapped and drawn, or the time is
    // up; start is when the process was started.
    Shown wait(qint64 start)
    {
        Shown shown;
        // The first window passing the test at map becomes the target; later maps are ignored.
        xcb_window_t target = XCB_NONE;
        const int fd = xcb_get_file_descriptor(m_connection);
        // poll waits at most 100 ms, so the time limit is checked even while the display is
        // silent.
        while (shown.drawnMs < 0 && bench::nowNs() - start < qint64(RunTimeoutMs) * 1000000) {
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, 100);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // Times are taken when the event is read here, not when the server produced it.
                const qint64 at = bench::nowNs();
                // The mask drops the bit that marks events sent by other clients.
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    // Only children of the root, the top-level windows, are watched.
                    if (created->parent == m_root)
                        watch(created->window);
                } else if (type == XCB_MAP_NOTIFY && target == XCB_NONE) {
                    const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    // A MapNotify can come twice, through the root's SubstructureNotify and the
                    // window's own StructureNotify; the target test keeps the first, and only
                    // windows created since reset qualify.
                    if (m_damages.contains(mapped->window) && isNormal(mapped->window)) {
                        target = mapped->window;
                        shown.mappedMs = double(at - start) / 1e6;
                        shown.title = title(target);
                    }
                } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                    const auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    // Only damage on the target counts, and the first such event ends the loop.
                    if (target != XCB_NONE && damaged->drawable == target)
                        shown.drawnMs = double(at - start) / 1e6;
                }
                free(event);
            }
        }
        return shown;
    }

    // Forgets the windows of a program that has ended.
    void reset()
    {
        // Destroys each DAMAGE object, then drops every queued event, so nothing from the previous
        // program reaches the next wait.
        for (const xcb_damage_damage_t damage : std::as_const(m_damages))
            xcb_damage_destroy(m_connection, damage);
        m_damages.clear();
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

private:
    void watch(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        // At the non-empty level DAMAGE reports when the damaged region goes from empty to
        // non-empty; nothing here subtracts it, so the first drawing is the only one reported.
        xcb_damage_create(m_connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        m_damages.insert(window, damage);
        xcb_flush(m_connection);
    }

    bool isNormal(xcb_window_t window)
    {
        // Reads up to 16 atoms of _NET_WM_WINDOW_TYPE; a window without the property has count 0
        // and is not normal.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_type, XCB_ATOM_ATOM, 0, 16),
            nullptr);
        bool normal = false;
        if (reply) {
            const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            // Qt lists the normal type after a splash's own as a fallback.
            normal = count > 0 && types[0] == m_normal;
        }
        free(reply);
        return normal;
    }

    QString title(xcb_window_t window)
    {
        // Reads at most 256 32-bit units, so a title over 1024 bytes is cut.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_name, m_utf8, 0, 256),
            nullptr);
        QString text;
        if (reply) {
            text = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
        }
        free(reply);
        return text;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_type = XCB_ATOM_NONE;
    xcb_atom_t m_normal = XCB_ATOM_NONE;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_wmCheck = XCB_ATOM_NONE;
    uint8_t m_damageEvent = 0;
    QHash<xcb_window_t, xcb_damage_damage_t> m_damages;
};

// One mapped and one drawn time per counted run, and the title of the last target window found.
struct Program
{
    const char *label;
    QByteArray path;
    std::vector<double> mapped;
    std::vector<double> drawn;
    QString title;
};

bool runOnce(Watcher &watcher, Program &program, const QProcessEnvironment &environment,
             bool counted)
{
    // envp points into storage, which is filled before any pointer is taken, so no reallocation
    // moves them, and both outlive posix_spawn.
    const QStringList variables = environment.toStringList();
    std::vector<QByteArray> storage;
    for (const QString &variable : variables)
        storage.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : storage)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char *argv[] = { program.path.data(), nullptr };

    watcher.reset();
    pid_t pid = 0;
    // The clock starts right before spawn, so process creation is counted.
    const qint64 start = bench::nowNs();
    if (posix_spawn(&pid, program.path.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.path.constData());
        return false;
    }
    const Watcher::Shown shown = watcher.wait(start);
    ::kill(pid, SIGTERM);
    // Up to 40 checks 50 ms apart, two seconds in all, for an exit after SIGTERM; then SIGKILL and
    // a blocking waitpid reap the process.
    for (int i = 0; i < 40 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        QThread::msleep(50);
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A run without a drawing fails even in the uncounted round, ending the benchmark.
    if (shown.drawnMs < 0) {
        std::fprintf(stderr, "%s showed no window within %d s\n", program.label,
                     RunTimeoutMs / 1000);
        return false;
    }
    // The title is kept even from the uncounted round.
    program.title = shown.title;
    if (counted) {
        program.mapped.push_back(shown.mappedMs);
        program.drawn.push_back(shown.drawnMs);
    }
    // Let the window manager forget the window before the next start.
    QThread::msleep(300);
    return true;
}

void print(const Program &program)
{
    // The printed "shown" is the drawn time: median with low and high from bench::spread, and the
    // median mapped time beside it.
    const bench::Spread drawn = bench::spread(program.drawn);
    const bench::Spread mapped = bench::spread(program.mapped);
    std::printf("  %-26s shown %6.0f ms median (%4.0f to %4.0f), mapped %6.0f ms median  [%s]\n",
                program.label, drawn.median, drawn.low, drawn.high, mapped.median,
                qPrintable(program.title));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Rounds are clamped to 1..50, default 7; a non-numeric argument becomes 1.
    const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 50) : 7;

    bench::PlayerFolders folders;
    if (!folders.prepare())
        return 1;
    bench::XServer x;
    if (!x.start(true))
        return 1;
    Watcher watcher;
    if (!watcher.open(x.display())) {
        std::fprintf(stderr, "cannot watch %s (no DAMAGE extension?)\n", qPrintable(x.display()));
        return 1;
    }
    // Waits up to 100 × 50 ms, five seconds, for a manager to announce itself, and not at all when
    // x.managed() is false.
    for (int i = 0; i < 100 && x.managed() && !watcher.managed(); ++i)
        QThread::msleep(50);
    const bool managed = x.managed() && watcher.managed();

    const QProcessEnvironment environment = folders.environment(x.display());
    Program minimal { "minimal Qt Widgets window", BENCH_MINIMAL_PROGRAM, {}, {}, {} };
    Program velkor { "velkor main window", BENCH_VELKOR_PROGRAM, {}, {}, {} };
    // One start of each first: the files are in the cache for every round.
    for (int round = 0; round <= rounds; ++round) {
        // Round 0 is not counted, so each program starts rounds + 1 times, the minimal one first
        // in every round.
        const bool counted = round > 0;
        if (!runOnce(watcher, minimal, environment, counted)
            || !runOnce(watcher, velkor, environment, counted))
            return 1;
    }

    const double splashMs = FrmSplash::endInterval();
    const double base = bench::spread(minimal.drawn).median;
    const double ours = bench::spread(velkor.drawn).median;
    std::printf("start-up: process start to the main window shown, %d rounds each, alternating, "
                "on Xvfb %s %s\n",
                rounds, qPrintable(x.display()),
                managed ? "with openbox" : "without a window manager");
    print(minimal);
    print(velkor);
    // If the splash's wait were 1000 ms, the target would be a difference of at most 1300 ms
    // between the two medians.
    std::printf("  difference: %.0f ms; the splash's fixed wait is %.0f ms; target: at most "
                "%.0f ms (0.3 s plus the wait): %s\n",
                ours - base, splashMs, 300 + splashMs,
                ours - base <= 300 + splashMs ? "met" : "missed");
    std::printf("  difference without the splash's wait: %.0f ms\n", ours - base - splashMs);
    // Ratio of the two drawn medians, 0 when the minimal median is 0; 600 ms against 200 ms prints
    // 3.00.
    std::printf("  ratio: %.2f\n", base > 0 ? ours / base : 0.0);
    return 0;
}
