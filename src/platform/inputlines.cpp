/*
 * Splits the bytes read from a descriptor into lines. On Unix a QSocketNotifier calls
 * readAvailable as data arrives, bytes gather in m_buffer up to each newline, and each line is
 * emitted as UTF-8 text. At the end of input the last partial line is emitted, and then
 * finished(). Without Q_OS_UNIX nothing is set up, so no signal is ever emitted.
 */
#include "inputlines.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

InputLines::InputLines(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
{
#ifdef Q_OS_UNIX
    const int flags = ::fcntl(fd, F_GETFL);
    // When the flags cannot be read, no notifier is made and the object never emits anything.
    if (flags < 0)
        return;
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InputLines::readAvailable);
#endif
}

void InputLines::emitLine(QByteArray bytes)
{
    // A CRLF ending yields the same text as a plain LF ending.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    emit line(QString::fromUtf8(bytes));
}

void InputLines::readAvailable()
{
#ifdef Q_OS_UNIX
    char chunk[4096];
    const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        // The end of the input, or an input that cannot be read: nothing
        // more will come, and the program goes on without it.
        delete m_notifier;
        m_notifier = nullptr;
        if (!m_buffer.isEmpty() && !m_skipping)
            emitLine(std::exchange(m_buffer, QByteArray()));
        emit finished();
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        const char c = chunk[i];
        if (c == '\n') {
            if (!m_skipping)
                emitLine(std::exchange(m_buffer, QByteArray()));
            m_buffer.clear();
            m_skipping = false;
        } else if (!m_skipping) {
            m_buffer.append(c);
            // An overlong line is emitted cut at MaxLineBytes, and the rest of it up to the next
            // newline is discarded.
            if (m_buffer.size() >= MaxLineBytes) {
                emitLine(std::exchange(m_buffer, QByteArray()));
                m_skipping = true;
            }
        }
    }
#endif
}
