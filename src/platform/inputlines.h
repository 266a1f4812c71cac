#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// Reads a file descriptor (standard input) as it fills, without blocking the
// event loop, and hands over one line at a time. Line ends are LF or CR LF;
// the bytes are UTF-8. A line longer than MaxLineBytes is cut there and the
// rest of it dropped. At the end of the input the reader stops watching and
// says so once.
class InputLines final : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLineBytes = 4096;

    explicit InputLines(int fd, QObject *parent = nullptr);

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

signals:
    void line(const QString &text);
    void finished();

private:
    void readAvailable();
    void emitLine(QByteArray bytes);

    int m_fd;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_skipping = false;
};
