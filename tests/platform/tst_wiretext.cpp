/*
 * Checks the mapping between wire bytes and QString: each byte becomes one character by the
 * Windows-1252 code page, and bytes the code page leaves undefined keep their value as the code
 * point. Text going the other way turns each character the code page lacks into one "?", and
 * unsendable lists each such character once.
 */
#include "wiretext.h"

#include <QTest>

class TestWireText : public QObject
{
    Q_OBJECT

private slots:
    // All 256 values, so every byte must map to its own character and back.
    void everyByteSurvives()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = wire::toText(all);
        QCOMPARE(text.size(), 256);
        QVERIFY(wire::isRepresentable(text));
        QCOMPARE(wire::toBytes(text), all);
    }

    void mapsWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("Duke ^1Nukem") << QStringLiteral("Duke ^1Nukem");
        QTest::newRow("euro") << QByteArray("\x80") << QStringLiteral("\u20ac");
        QTest::newRow("quotes") << QByteArray("\x93hi\x94") << QStringLiteral("\u201chi\u201d");
        QTest::newRow("latin-1 half") << QByteArray("C\xf4te") << QStringLiteral("C\u00f4te");
        // An undefined byte keeps its value as the code point, so it still round-trips.
        QTest::newRow("undefined byte") << QByteArray("\x81") << QString(QChar(0x81));
        // Control characters pass through as their own bytes.
        QTest::newRow("separators")
            << QByteArray("\x0c\x0e\x0b\x0d") << QStringLiteral("\f\x0e\v\r");
    }

    void mapsWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(wire::toText(bytes), text);
        QCOMPARE(wire::toBytes(text), bytes);
    }

    // A character the code page lacks becomes one "?", also when it takes
    // two UTF-16 units; the warning names each such character once.
    void unrepresentableBecomesOneQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("unsendable");
        QTest::newRow("the issue's name")
            << QStringLiteral("Zo\u00eb\u6f22\U0001F600") << QByteArray("Zo\xeb??")
            << QStringList { QStringLiteral("\u6f22"), QStringLiteral("\U0001F600") };
        QTest::newRow("repeated") << QStringLiteral("\U0001F600a\U0001F600") << QByteArray("?a?")
                                  << QStringList { QStringLiteral("\U0001F600") };
        QTest::newRow("lone high surrogate at the end") << QStringLiteral("a")
                + QChar(0xD83D) << QByteArray("a?") << QStringList { QString(QChar(0xD83D)) };
        QTest::newRow("lone low surrogate")
            << QString(QChar(0xDE00)) + QStringLiteral("b") << QByteArray("?b")
            << QStringList { QString(QChar(0xDE00)) };
        // The first high surrogate has no low one after it and is its own "?"; the next two units
        // form one character, giving two "?" and two names.
        QTest::newRow("two high surrogates")
            << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00) << QByteArray("??")
            << QStringList { QString(QChar(0xD83D)), QStringLiteral("\U0001F600") };
        // Every character is in the code page, so nothing is reported and isRepresentable holds.
        QTest::newRow("all carried")
            << QStringLiteral("\u20ac \u00ff") << QByteArray("\x80 \xff") << QStringList();
    }

    void unrepresentableBecomesOneQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, unsendable);
        QCOMPARE(wire::toBytes(text), bytes);
        // sendable is the text as the peer will see it: encoded and decoded back.
        QCOMPARE(wire::sendable(text), wire::toText(bytes));
        QCOMPARE(wire::unsendable(text), unsendable);
        QCOMPARE(wire::isRepresentable(text), unsendable.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWireText)
#include "tst_wiretext.moc"
