#pragma once

#include <QObject>

namespace prismel {

// A periodic timer that raises Timer every Interval milliseconds while
// enabled. It runs on a platform timer that knows only an identifier: the
// tick finds its object again through one process-wide list keyed by that
// identifier, which holds the object without owning it.
class PeriodicTimer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Interval READ interval WRITE setInterval)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)

public:
    explicit PeriodicTimer(QObject *parent = nullptr);
    ~PeriodicTimer() override;

    [[nodiscard]] int interval() const { return m_interval; }
    // A running timer keeps its identifier and takes the new period.
    void setInterval(int milliseconds);

    [[nodiscard]] bool isEnabled() const { return m_identifier != 0; }
    // Stays disabled when the platform refuses a timer.
    void setEnabled(bool enabled);

    // The platform timer's identifier while enabled, else 0.
    [[nodiscard]] int identifier() const { return m_identifier; }

    // Timer objects registered right now, for checks.
    [[nodiscard]] static qsizetype registeredCount();

signals:
    void Timer();

private:
    int m_interval = 1;
    int m_identifier = 0;
};

// The platform's window-less periodic timers, serviced by the calling
// thread's event loop. start() returns 0 when it cannot give a timer (no
// event loop on this thread, or a negative interval).
namespace platformtimer {
[[nodiscard]] int start(int milliseconds);
// False, with the old period kept, for an unknown identifier or a negative
// interval.
bool rearm(int identifier, int milliseconds);
void stop(int identifier);
} // namespace platformtimer

} // namespace prismel
