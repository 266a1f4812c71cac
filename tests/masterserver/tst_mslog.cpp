/*
 * Tests how mslog turns a LogLine into terminal bytes. The plain form drops caret colour codes,
 * replaces CR, LF and ESC with spaces, adds an optional time prefix, indents by style and ends
 * with a newline. The coloured form wraps the time and each caret colour run in 24-bit colour
 * escapes and resets at the end. Noon fixes the time so the prefix can be compared exactly.
 */
#include "mslog.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The string has no zone, so this is a local time, and the expected "2024-05-01 12:00:30" prefix
// does not depend on the machine's zone.
const QDateTime Noon = QDateTime::fromString(u"2024-05-01T12:00:30"_s, Qt::ISODate);

} // namespace

class TstMsLog : public QObject
{
    Q_OBJECT

private slots:
    void plainLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("showTime");
        QTest::addColumn<QByteArray>("line");
        // A caret followed by a digit is a colour code and is removed; "^a", "^^" and a trailing
        // "^" are kept as they are. Style 8 adds a two-space indent and style 6 adds none. CR, LF
        // and ESC each become one space.
        QTest::newRow("timed with codes")
            << u"^4127.0.0.1:5000^1 added."_s << 6 << true
            << QByteArray("2024-05-01 12:00:30 - 127.0.0.1:5000 added.\n");
        QTest::newRow("indented style") << u"Server is not currently running."_s << 8 << false
                                        << QByteArray("  Server is not currently running.\n");
        QTest::newRow("carets that are no codes")
            << u"^a ^^ 5^"_s << 6 << false << QByteArray("^a ^^ 5^\n");
        QTest::newRow("a line break and an escape from a peer")
            << u"Evil\r\n2024 - fake\x1b[2J"_s << 6 << false
            << QByteArray("Evil  2024 - fake [2J\n");
        QTest::newRow("UTF-8") << u"Gr\u00fc\u00dfe"_s << 6 << false
                               << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                             "e\n");
    }
    void plainLines()
    {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(bool, showTime);
        QFETCH(QByteArray, line);
        // Passing false asks for the form without colour.
        QCOMPARE(mslog::terminalLine(LogLine { text, style, showTime, Noon }, false), line);
    }

    // In colour, each line starts in its own colours and ends by resetting
    // them: a peer's colour code never reaches the next line's time.
    void colourLines()
    {
        // Five escapes expected: the time colour, the line's starting colour, one each for ^4 and
        // ^7, and the final reset. The peer's ESC and newline each become a space, giving " [5m ".
        const QByteArray line = mslog::terminalLine(
            LogLine { u"Server ^4Duke^7"_s + QChar(0x1b) + u"[5m\n"_s, 6, true, Noon }, true);
        QVERIFY(line.startsWith("\x1b[0;38;2;255;255;255m2024-05-01 12:00:30 - "));
        QVERIFY(line.contains("\x1b[0;38;2;255;0;0mServer \x1b[0;38;2;255;255;0mDuke"
                              "\x1b[0;38;2;0;0;172m [5m "));
        QVERIFY(line.endsWith("\x1b[0m\n"));
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(line.count('\x1b'), 5);

        // Without colour, the banner is the title line, 76 underscores and a blank line.
        const QByteArray banner = mslog::terminalBanner(false);
        QCOMPARE(banner,
                 "Welcome to TARnwick Velkor - Master Server\n" + QByteArray(76, '_') + "\n\n");
    }
};

QTEST_GUILESS_MAIN(TstMsLog)
#include "tst_mslog.moc"
