/*
 * Backs PeriodicTimer with Qt timers that are known only by integer identifiers. platformtimer
 * takes identifiers from a TimerHost that owns the QTimers of one thread. Each timeout calls
 * deliverTick with its identifier, which finds the object in the process-wide registry and emits
 * its Timer signal. setEnabled joins the two halves: it starts a platform timer and registers the
 * object under the new identifier, and disabling or destroying the object undoes both.
 */
#include "periodictimer.h"

#include "sortedlist.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <limits>

namespace prismel {

void deliverTick(int identifier);

namespace {

// Every enabled timer object by its platform identifier; created with the
// first timer object and kept for the life of the process.
SortedList<PeriodicTimer *> &registry()
{
    static SortedList<PeriodicTimer *> list;
    return list;
}

// Owns the platform timers of the thread that started the first one.
class TimerHost final : public QObject
{
public:
    int start(int milliseconds)
    {
        // Identifiers are never 0 and never reused while alive.
        do {
            // Wraps to 1 after the largest int, skipping 0, which means no timer; the loop steps
            // past identifiers still in use.
            m_last = m_last == std::numeric_limits<int>::max() ? 1 : m_last + 1;
        } while (m_timers.contains(m_last));
        const int identifier = m_last;
        auto *timer = new QTimer(this);
        timer->setInterval(milliseconds);
        // The lambda carries only the identifier; the object is looked up again in the registry on
        // every tick.
        connect(timer, &QTimer::timeout, this, [identifier] { deliverTick(identifier); });
        timer->start();
        m_timers.insert(identifier, timer);
        return identifier;
    }

    bool rearm(int identifier, int milliseconds)
    {
        QTimer *timer = m_timers.value(identifier);
        if (timer == nullptr)
            return false;
        // QTimer::start with an interval restarts the countdown, so the next tick comes a full new
        // period after the change.
        timer->start(milliseconds);
        return true;
    }

    // take removes the entry; for an unknown identifier it returns null, and deleting null does
    // nothing.
    void stop(int identifier) { delete m_timers.take(identifier); }

private:
    QHash<int, QTimer *> m_timers;
    int m_last = 0;
};

QPointer<TimerHost> &hostSlot()
{
    static QPointer<TimerHost> host;
    return host;
}

// The host for this thread, or null when this thread cannot run timers.
TimerHost *host()
{
    QPointer<TimerHost> &slot = hostSlot();
    // Without an event dispatcher on this thread, a QTimer would never fire.
    if (QAbstractEventDispatcher::instance(QThread::currentThread()) == nullptr)
        return nullptr;
    if (slot.isNull()) {
        slot = new TimerHost;
        // Ends with the application when it runs on the application's thread.
        QCoreApplication *application = QCoreApplication::instance();
        if (application != nullptr && application->thread() == QThread::currentThread())
            slot->setParent(application);
    }
    // The host belongs to the thread that created it; any other thread gets null, so its start
    // returns 0 and its timers stay disabled.
    return slot->thread() == QThread::currentThread() ? slot.data() : nullptr;
}

} // namespace

void deliverTick(int identifier)
{
    const ListResult<PeriodicTimer *> found = registry().itemByKey(identifier);
    if (!found.ok()) {
        // A tick whose identifier is not registered is reported and dropped.
        qWarning("prismel: tick %d: %s", identifier, qPrintable(found.error().description));
        return;
    }
    emit found.value()->Timer();
}

namespace platformtimer {

int start(int milliseconds)
{
    TimerHost *owner = host();
    if (owner == nullptr || milliseconds < 0)
        return 0;
    return owner->start(milliseconds);
}

bool rearm(int identifier, int milliseconds)
{
    TimerHost *owner = host();
    if (owner == nullptr || milliseconds < 0)
        return false;
    return owner->rearm(identifier, milliseconds);
}

void stop(int identifier)
{
    if (TimerHost *owner = host())
        owner->stop(identifier);
}

} // namespace platformtimer

PeriodicTimer::PeriodicTimer(QObject *parent)
    : QObject { parent }
{
    // Building the registry before the object means, as a function-local static, it is destroyed
    // after any static timer, whose destructor still removes itself from the registry.
    registry();
}

PeriodicTimer::~PeriodicTimer()
{
    // Stops the platform timer and drops the registry entry, so no tick reaches a destroyed
    // object.
    setEnabled(false);
}

void PeriodicTimer::setInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    if (isEnabled())
        platformtimer::rearm(m_identifier, milliseconds);
}

void PeriodicTimer::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    if (enabled) {
        const int identifier = platformtimer::start(m_interval);
        // Refused (no event loop on this thread, or a negative interval): m_identifier stays 0, so
        // the timer stays disabled.
        if (identifier == 0)
            return;
        // When add returns true, the platform timer just started is stopped again and the object
        // stays disabled.
        if (registry().add(this, identifier)) {
            platformtimer::stop(identifier);
            return;
        }
        m_identifier = identifier;
    } else {
        platformtimer::stop(m_identifier);
        (void)registry().remove(m_identifier);
        // Resetting to 0 is what makes isEnabled report false.
        m_identifier = 0;
    }
}

qsizetype PeriodicTimer::registeredCount()
{
    return registry().count();
}

} // namespace prismel
