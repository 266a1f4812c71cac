#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal delivered from the event loop,
// so that a program without a display can stop in order instead of dying in
// the middle of something. The signal handler only writes a byte to a pipe.
// One object per process.
class StopSignals final : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False when the pipe or the handlers could not be set up.
    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

signals:
    // signalNumber is SIGINT or SIGTERM.
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
