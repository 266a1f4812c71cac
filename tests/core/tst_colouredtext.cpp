/*
 * Tests the chat text view helpers: colour numbers, caret colour codes, system line styles, peer
 * chat records, sender checks, the line cap and scrolling. Each test builds a fresh QTextEdit with
 * makeView, appends through AddCustomText, FormatText or AddText, and then reads the document
 * back. describe flattens the document into text with colour markers, and findFragment locates the
 * formats of a fragment and its line. m_players is rebuilt before every test, so later tests can
 * rename players without affecting one another.
 */
#include "colouredtext.h"
#include "separators.h"
#include "sessionplayers.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The number packs red + green·256 + blue·65536, so (1, 2, 3) gives 1 + 512 + 196608. The same
// packing shows in colourNumbers, where (0, 0, 172) gives 172·65536 = 11272192.
const QColor ViewColour(1, 2, 3); // colour number 197121

// A chat view with a text colour no code uses, so "^0" is recognisable.
std::unique_ptr<QTextEdit> makeView()
{
    auto view = std::make_unique<QTextEdit>();
    // "^0" takes its colour from the palette's Text role, so giving that role a colour no code
    // produces lets describe tell "{view}" apart from coded colours.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, ViewColour);
    view->setPalette(palette);
    return view;
}

// The document as text, a "{colour number}" (or "{view}" for the view's
// current colour) wherever the colour changes and "\n" between lines.
QString describe(const QTextEdit &view)
{
    // The view colour is read when describe runs, so a fragment written under an earlier palette
    // still shows its own number. defaultColourIsReadWhenMet relies on this.
    const int viewNumber = colourToNumber(view.palette().color(QPalette::Text));
    const QTextDocument *document = view.document();
    QString out;
    // colourToNumber gives -1 for an invalid colour and never -2, so the first fragment always
    // emits a marker.
    int current = -2;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The break goes before every block except the first, so there is no trailing "\n" for the
        // last block. A document that ends with a line break shows one only because it has an
        // empty last block.
        if (block != document->begin())
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A marker is written only when the number differs from the previous fragment's, even
            // across lines. So a line that keeps the colour of the line before it starts with no
            // marker.
            const int number = colourToNumber(fragment.charFormat().foreground().color());
            if (number != current) {
                out += number == viewNumber ? QStringLiteral("{view}")
                                            : u'{' + QString::number(number) + u'}';
                current = number;
            }
            out += fragment.text();
        }
    }
    return out;
}

// Holds the result of findFragment. valid stays false when no fragment matched, and the formats
// are then default-constructed.
struct Found
{
    bool valid = false;
    QTextCharFormat format;
    QTextBlockFormat block;
};

// The first fragment holding text, with its line's format.
Found findFragment(const QTextDocument *document, const QString &text)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Matching is by substring within a single fragment, so text split across a colour
            // change is not found.
            if (it.fragment().text().contains(text))
                return { true, it.fragment().charFormat(), block.blockFormat() };
        }
    }
    return {};
}

// Builds a peer chat record in the field order the tests use: colour number, font family, point
// size, bold, italic, underline, then the text.
QString styled(const QStringList &fields)
{
    return fields.join(sep::StyleSep);
}

QString family(const QTextCharFormat &format)
{
    // A format with no family list yields an empty string, so comparisons fail instead of reading
    // past the end.
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

// m_players is the table AddText looks up senders in. Index 3 is the usual sender.
class TestColouredText : public QObject
{
    Q_OBJECT
    PlayerTable m_players;

private slots:
    void init()
    {
        // Eight slots, so senders 0 to 7 exist and "8" is out of range in hostileSender.
        m_players.reset(8);
        // The name carries a colour code, and headers show it as "{16711680}Name".
        m_players[3].PlayerName = QStringLiteral("^2Name");
    }

    void colourNumbers()
    {
        // 46847 = 255 + 182·256, so red is the low byte.
        QCOMPARE(colourFromNumber(46847), QColor(255, 182, 0));
        QCOMPARE(colourFromNumber(0), QColor(0, 0, 0));
        QCOMPARE(colourToNumber(QColor(0, 0, 172)), 11272192);
        QCOMPARE(colourToNumber(colourFromNumber(9868950)), 9868950);
        // Numbers below 0 or above 16777215 give an invalid colour, and an invalid colour maps
        // back to -1.
        QVERIFY(!colourFromNumber(-1).isValid());
        QVERIFY(!colourFromNumber(16777216).isValid());
        QCOMPARE(colourToNumber(QColor()), -1);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Style 1 starts text in 65280. Every row without a leading code begins with that marker.
        QTest::newRow("codes switch colour") << u"^4word^3word2"_s << u"{65535}word{65280}word2"_s;
        QTest::newRow("lone trailing caret") << u"word^"_s << u"{65280}word^"_s;
        QTest::newRow("caret and letter") << u"a^b c"_s << u"{65280}a^b c"_s;
        // "^1" is followed at once by "^2", so no fragment holds colour 255 and only the later
        // colour shows.
        QTest::newRow("empty run between codes") << u"^1^2word"_s << u"{16711680}word"_s;
        // The first caret is followed by another caret, not a digit, so it stays as text. The
        // second caret starts a code.
        QTest::newRow("caret before code") << u"^^1x"_s << u"{65280}^{255}x"_s;
        // A code with no text after it adds no fragment, so describe returns an empty string.
        QTest::newRow("code alone") << u"^5"_s << QString();
        QTest::newRow("every code colour")
            << u"^1a^2b^3c^4d^5e^6f^7g^8h^9i"_s
            << u"{255}a{16711680}b{65280}c{65535}d{16711935}e{46847}f{11272192}g{9868950}h{16777215}i"_s;
        QTest::newRow("default colour") << u"a^0b"_s << u"{65280}a{view}b"_s;
        // Only ASCII digits form codes. An Arabic-Indic digit leaves the caret as text.
        QTest::newRow("non-ASCII digit") << u"^\u0663x"_s << u"{65280}^\u0663x"_s;
        // "\r\n", a lone "\r" and "\n" each become one line break. The leading break gives an
        // empty first line with no fragment, so its marker appears on the next line.
        QTest::newRow("line breaks") << u"\r\nA\rB\nC"_s << u"\n{65280}A\nB\nC"_s;
    }

    void codes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto view = makeView();
        AddCustomText(view.get(), text, 1, false);
        QCOMPARE(describe(*view), expected);
        // A carriage return must never reach the document. It is either turned into a break or
        // dropped.
        QVERIFY(!view->toPlainText().contains(u'\r'));
    }

    void styleOutOfRangeAppendsNothing()
    {
        const auto view = makeView();
        // Valid styles are 0 to 8, as systemStyles_data covers. Each of -1, 9 and 100 must leave
        // the document untouched.
        for (int style : { -1, 9, 100 })
            AddCustomText(view.get(), u"\r\nlost"_s, style, true);
        QVERIFY(view->document()->isEmpty());
    }

    void systemStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("indented");
        // Columns: style, colour number, point size, bold, and whether the line is indented by the
        // 10-unit left margin.
        QTest::newRow("0") << 0 << 16777215 << 8 << false << false;
        QTest::newRow("1") << 1 << 65280 << 8 << false << false;
        QTest::newRow("2") << 2 << 49152 << 7 << true << true;
        QTest::newRow("3") << 3 << 49344 << 7 << false << true;
        QTest::newRow("4") << 4 << 65535 << 8 << false << false;
        QTest::newRow("5") << 5 << 65280 << 7 << false << true;
        QTest::newRow("6") << 6 << 255 << 8 << false << false;
        QTest::newRow("7") << 7 << 16777215 << 8 << false << false;
        QTest::newRow("8") << 8 << 255 << 8 << false << true;
    }

    void systemStyles()
    {
        QFETCH(int, style);
        QFETCH(int, colour);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(bool, indented);
        const auto view = makeView();
        AddCustomText(view.get(), u"\r\nline"_s, style, true);
        // With the last argument true, a line break follows the text, as the trailing "\n" shows.
        QCOMPARE(view->toPlainText(), u"\nline\n"_s);

        const Found line = findFragment(view->document(), u"line"_s);
        QVERIFY(line.valid);
        QCOMPARE(colourToNumber(line.format.foreground().color()), colour);
        // Every system style uses Arial, whatever the view's font is.
        QCOMPARE(family(line.format), u"Arial"_s);
        QCOMPARE(line.format.fontPointSize(), qreal(size));
        QCOMPARE(line.format.fontWeight(), bold ? int(QFont::Bold) : int(QFont::Normal));
        QVERIFY(!line.format.fontItalic());
        QVERIFY(!line.format.fontUnderline());
        QCOMPARE(line.block.leftMargin(), indented ? 10.0 : 0.0);
    }

    void defaultColourIsReadWhenMet()
    {
        const auto view = makeView();
        AddCustomText(view.get(), u"^0a"_s, 1, false);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, QColor(4, 5, 6));
        view->setPalette(palette);
        AddCustomText(view.get(), u"^0b"_s, 1, false);
        QCOMPARE(describe(*view), u"{197121}a{view}b"_s);
    }

    void unformattedKeepsFontAtEnd()
    {
        const auto view = makeView();
        // Arguments after the colour: a flag, family, size, then bold, italic and underline as
        // 1/0. The leading true sets the font, and the leading false in the next call keeps it.
        FormatText(view.get(), true, u"a"_s, 255, false, u"Courier New"_s, 12.7, 1, 0, 0);
        FormatText(view.get(), false, u"b"_s, 65280);
        const Found b = findFragment(view->document(), u"b"_s);
        QVERIFY(b.valid);
        QCOMPARE(family(b.format), u"Courier New"_s);
        // 12.7 becomes 12, so the point size is truncated, not rounded.
        QCOMPARE(b.format.fontPointSize(), 12.0); // fraction cut off
        QCOMPARE(b.format.fontWeight(), int(QFont::Bold));
        QCOMPARE(describe(*view), u"{255}a{65280}b"_s);
    }

    void chatLineFromPlayer()
    {
        const auto view = makeView();
        // The record's flags are -1, 0, -1, and the assertions below tie them to bold, not italic
        // and underlined.
        AddText(view.get(), u"3"_s,
                styled({ u"16711935"_s, u"Courier New"_s, u"12"_s, u"-1"_s, u"0"_s, u"-1"_s,
                         u"hello ^4there"_s }),
                m_players);
        // The layout is: a break, a header with the coloured name and "says: " in 255, a break,
        // the body in the record's colour, and a closing break. "^4" inside the body still
        // switches the colour.
        QCOMPARE(describe(*view),
                 u"\n{16711680}Name {255}says: \n{16711935}hello {65535}there\n"_s);

        const Found header = findFragment(view->document(), u"says: "_s);
        QVERIFY(header.valid);
        QCOMPARE(header.block.leftMargin(), 0.0);

        const Found text = findFragment(view->document(), u"hello"_s);
        QVERIFY(text.valid);
        // The header is flush left and the body is indented 10.
        QCOMPARE(text.block.leftMargin(), 10.0);
        QCOMPARE(family(text.format), u"Courier New"_s);
        QCOMPARE(text.format.fontPointSize(), 12.0);
        QCOMPARE(text.format.fontWeight(), int(QFont::Bold));
        QVERIFY(!text.format.fontItalic());
        QVERIFY(text.format.fontUnderline());
    }

    // Every header looks the same, whatever came before it: a small system
    // line, or another sender's large bold line.
    void headersKeepTheViewsFont()
    {
        const auto view = makeView();
        // The view's font is 10-point Arial, which both headers must match.
        view->setFont(QFont(u"Arial"_s, 10));
        m_players[1].PlayerName = u"First"_s;
        AddCustomText(view.get(), u"\r\nSomeone ^3has joined the session."_s, 1, true);
        AddText(
            view.get(), u"1"_s,
            styled({ u"255"_s, u"Courier New"_s, u"20"_s, u"-1"_s, u"-1"_s, u"-1"_s, u"big"_s }),
            m_players);
        AddText(view.get(), u"3"_s,
                styled({ u"255"_s, u"Arial"_s, u"9"_s, u"0"_s, u"0"_s, u"0"_s, u"small"_s }),
                m_players);
        for (const QString &name : { u"First"_s, u"Name"_s }) {
            const Found header = findFragment(view->document(), name + u' ');
            QVERIFY2(header.valid, qPrintable(name));
            QCOMPARE(family(header.format), u"Arial"_s);
            QCOMPARE(header.format.fontPointSize(), 10.0);
            QCOMPARE(header.format.fontWeight(), int(QFont::Normal));
            QVERIFY(!header.format.fontItalic());
            QVERIFY(!header.format.fontUnderline());
        }
    }

    void chatLineFromMasterServer()
    {
        const auto view = makeView();
        // "MS" stands for the master server. It gets a header in 65280 and a body in 65535 with
        // the system font, since no record fields are given.
        AddText(view.get(), u"MS"_s, u"hi ^1you"_s, m_players);
        QCOMPARE(describe(*view), u"\n{65280}Master Server {255}says: \n{65535}hi {255}you\n"_s);
        const Found text = findFragment(view->document(), u"hi "_s);
        QVERIFY(text.valid);
        QCOMPARE(text.block.leftMargin(), 10.0);
        QCOMPARE(family(text.format), u"Arial"_s);
        QCOMPARE(text.format.fontPointSize(), 8.0);
        QCOMPARE(text.format.fontWeight(), int(QFont::Normal));
    }

    void hostileSender_data()
    {
        QTest::addColumn<QString>("player");
        // Rejected senders include out-of-range, negative, non-numeric, empty, padded, signed,
        // overflowing, non-ASCII digit and lowercase "ms". Each must append nothing.
        for (const QString &player : { u"8"_s, u"-1"_s, u"abc"_s, QString(), u"3x"_s, u" 3"_s,
                                       u"+3"_s, u"99999999999"_s, u"\u0663"_s, u"ms"_s })
            QTest::newRow(qUtf8Printable(u'[' + player + u']')) << player;
    }

    void hostileSender()
    {
        QFETCH(QString, player);
        const auto view = makeView();
        AddText(view.get(), player, u"text"_s, m_players);
        QVERIFY(view->document()->isEmpty());
        // A bad sender must not grow the player table.
        QCOMPARE(m_players.size(), 8);
    }

    void peerStyleFallbacks_data()
    {
        // colour -1: the view's colour; size 0: the view's own size.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("colour");
        QTest::addColumn<qreal>("size");
        // Fills fixed family and false flags so each row varies only colour, size and text.
        const auto record = [](const QString &colour, const QString &size, const QString &text) {
            return styled({ colour, u"Arial"_s, size, u"0"_s, u"0"_s, u"0"_s, text });
        };
        // A -1 colour means the view's colour, and a size of 0 means no point size was set on the
        // format.
        QTest::newRow("no separators") << u"plain words"_s << u"plain words"_s << -1 << 0.0;
        // Fewer than seven fields falls back to showing the last field as text, with no styling.
        QTest::newRow("three fields")
            << styled({ u"255"_s, u"Arial"_s, u"last"_s }) << u"last"_s << -1 << 0.0;
        QTest::newRow("bad numbers")
            << styled({ u"red"_s, u"Arial"_s, u"huge"_s, u"yes"_s, u"no"_s, u"x"_s, u"words"_s })
            << u"words"_s << -1 << 0.0;
        // Sizes are clamped: 100000 becomes 72, and zero or negative sizes become 6.
        QTest::newRow("huge size")
            << record(u"255"_s, u"100000"_s, u"big"_s) << u"big"_s << 255 << 72.0;
        QTest::newRow("zero size")
            << record(u"255"_s, u"0"_s, u"tiny"_s) << u"tiny"_s << 255 << 6.0;
        QTest::newRow("negative size")
            << record(u"255"_s, u"-5"_s, u"neg"_s) << u"neg"_s << 255 << 6.0;
        // A non-finite size is not clamped. It leaves the point size unset, so the text uses the
        // view's size.
        QTest::newRow("infinite size")
            << record(u"255"_s, u"inf"_s, u"inf"_s) << u"inf"_s << 255 << 0.0;
        QTest::newRow("colour too big")
            << record(u"16777216"_s, u"9"_s, u"over"_s) << u"over"_s << -1 << 9.0;
        // A negative colour number falls back to the view colour, as an out-of-range high one
        // does.
        QTest::newRow("system colour")
            << record(u"-2147483640"_s, u"9"_s, u"sys"_s) << u"sys"_s << -1 << 9.0;
        // Fields after the seventh are discarded, so only "kept" is shown.
        QTest::newRow("extra fields")
            << record(u"65280"_s, u"9"_s, u"kept"_s + sep::StyleSep + u"dropped"_s) << u"kept"_s
            << 65280 << 9.0;
    }

    void peerStyleFallbacks()
    {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        QFETCH(int, colour);
        QFETCH(qreal, size);
        const auto view = makeView();
        AddText(view.get(), u"3"_s, record, m_players);
        // Even fallback records get the header and the indented line form.
        QCOMPARE(view->toPlainText(), u"\nName says: \n"_s + shown + u'\n');

        const Found text = findFragment(view->document(), shown);
        QVERIFY(text.valid);
        QCOMPARE(colourToNumber(text.format.foreground().color()),
                 colour < 0 ? colourToNumber(ViewColour) : colour);
        QCOMPARE(text.format.fontPointSize(), size);
        QVERIFY(text.format.fontWeight() != QFont::Bold);
        QCOMPARE(text.block.leftMargin(), 10.0);
    }

    void markupIsShownLiterally()
    {
        const auto view = makeView();
        m_players[2].PlayerName = u"<b>Boss</b>"_s;
        // The name, the tags and U+FFFC object replacement character must all stay plain text.
        const QString line = u"<img src=\"x.png\"> & <a href='http://e'>link</a> \uFFFC"_s;
        AddText(view.get(), u"2"_s,
                styled({ u"255"_s, u"Arial"_s, u"9"_s, u"0"_s, u"0"_s, u"0"_s, line }), m_players);
        AddCustomText(view.get(), u"<i>sys</i>"_s, 1, true);

        const QString plain = view->toPlainText();
        QVERIFY(plain.contains(u"<b>Boss</b> says: "_s));
        QVERIFY(plain.contains(u"<img src=\"x.png\"> & <a href='http://e'>link</a>"_s));
        QVERIFY(plain.contains(u"<i>sys</i>"_s));
        // The object replacement character is stripped from the shown text.
        QVERIFY(!plain.contains(QChar::ObjectReplacementCharacter));
        // An "<img" in the HTML export would mean the text became an image object instead of
        // literal characters.
        QVERIFY(!view->toHtml().contains(u"<img"_s));

        const QTextDocument *document = view->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(!format.isImageFormat());
                QVERIFY(!format.isAnchor());
                QVERIFY(format.fontWeight() != QFont::Bold);
                QVERIFY(!format.fontItalic());
            }
        }
    }

    void preparedViewCapsLines()
    {
        const auto view = makeView();
        // An unprepared view reports a cap of 0. prepareTextView sets both the cap and the
        // read-only, plain-text, no-link setup.
        QCOMPARE(maxLines(view.get()), 0);
        prepareTextView(view.get(), 20);
        QCOMPARE(maxLines(view.get()), 20);
        QVERIFY(view->isReadOnly());
        QVERIFY(!view->acceptRichText());
        QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByMouse));

        // The oldest lines go a few at a time, never more than a tenth over
        // the cap.
        int most = 0;
        for (int i = 0; i < 60; ++i) {
            AddText(view.get(), u"3"_s,
                    styled({ u"255"_s, u"Arial"_s, u"9"_s, u"0"_s, u"0"_s, u"0"_s,
                             u"line "_s + QString::number(i) }),
                    m_players);
            // Each AddText adds several blocks, so the count is sampled after every call to catch
            // the peak before trimming.
            most = std::max(most, view->document()->blockCount());
        }
        QVERIFY(most > 20);
        // The allowed overshoot is a tenth of 20, which is 2 blocks.
        QVERIFY(most <= 22);
        QVERIFY(view->document()->blockCount() >= 20);
        QVERIFY(!view->toPlainText().contains(u"line 0\n"_s));
        QVERIFY(view->toPlainText().endsWith(u"line 59\n"_s));

        // Every line kept has its own look, the first one after the dropped
        // ones included: headers flush left, text indented in its colour.
        const QTextDocument *document = view->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().startsWith(u"line "_s)) {
                QCOMPARE(block.blockFormat().leftMargin(), 10.0);
                // The first fragment of an indented line must keep colour 255 even when that line
                // is now the first one left.
                QCOMPARE(colourToNumber(block.begin().fragment().charFormat().foreground().color()),
                         255);
            } else if (!block.text().isEmpty()) {
                QCOMPARE(block.blockFormat().leftMargin(), 0.0);
            }
        }
    }

    // A reader scrolled up keeps the same lines in sight while the oldest
    // ones go.
    void readerKeepsPlaceWhenOldLinesGo()
    {
        const auto view = makeView();
        prepareTextView(view.get(), 60);
        view->resize(240, 120);
        view->show();
        // Scroll positions and cursorForPosition need a laid-out, exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        for (int i = 0; i < 60; ++i)
            AddCustomText(view.get(), u"line "_s + QString::number(i), 1, true);
        QScrollBar *bar = view->verticalScrollBar();
        // Scrolls three quarters down, so lines above are in sight and trimming from the top would
        // move them.
        bar->setValue(bar->maximum() * 3 / 4);
        // The block at the top-left corner shows which line the reader is viewing.
        const QString inSight = view->cursorForPosition(QPoint(4, 4)).block().text();
        QVERIFY(inSight.startsWith(u"line "_s));

        const int before = view->document()->blockCount();
        // Lines are appended until trimming first lowers the block count, with at most 20 more
        // lines.
        for (int i = 60; i < 80 && view->document()->blockCount() >= before; ++i)
            AddCustomText(view.get(), u"line "_s + QString::number(i), 1, true);
        QVERIFY(view->document()->blockCount() < before);
        QVERIFY(!view->toPlainText().startsWith(u"line 0\n"_s));
        // After old lines go, the scroll position is adjusted so the same line stays at the top.
        QCOMPARE(view->cursorForPosition(QPoint(4, 4)).block().text(), inSight);
    }

    void followsNewestLineUnlessScrolledUp()
    {
        const auto view = makeView();
        // No cap is given, so the default from prepareTextView applies.
        prepareTextView(view.get());
        view->resize(240, 120);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QScrollBar *bar = view->verticalScrollBar();

        for (int i = 0; i < 40; ++i) {
            AddCustomText(view.get(), u"\r\nline "_s + QString::number(i), 1, true);
            // While the bar sits at the end, each append keeps it at the new maximum.
            QCOMPARE(bar->value(), bar->maximum());
        }
        QVERIFY(bar->maximum() > 0);

        // Scrolled up to read: appending leaves the position alone.
        bar->setValue(0);
        const int maximum = bar->maximum();
        // A record without separators is shown as plain text, which adds lines without moving the
        // scrolled-up view.
        AddText(view.get(), u"3"_s, u"while reading"_s, m_players);
        AddCustomText(view.get(), u"\r\nmore"_s, 1, true);
        QCOMPARE(bar->value(), 0);
        QVERIFY(bar->maximum() > maximum);

        // Back at the end: following again.
        bar->setValue(bar->maximum());
        AddText(view.get(), u"MS"_s, u"newest"_s, m_players);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void colourHelp()
    {
        // Each entry ends with "^0", so the next line starts in the view colour.
        const QString expected = u"\r\nColour List : use ^X (Where X is Number)"
                                 "\r\n1 = ^1Red^0\r\n2 = ^2Blue^0\r\n3 = ^3Green^0"
                                 "\r\n4 = ^4Yellow^0\r\n5 = ^5Pink^0\r\n6 = ^6Orange^0"
                                 "\r\n7 = ^7Navy Blue^0\r\n8 = ^8Grey^0\r\n9 = ^9White^0"
                                 "\r\n0 = ^0Default Colour^0\r\n"_s;
        QCOMPARE(ColourHelpText(), expected);

        const auto view = makeView();
        AddCustomText(view.get(), ColourHelpText(), 1, false);
        // The leading "\r\n" gives an empty first line, and "{view}" opens each later line because
        // the "^0" before the break carries over. The last entry's "^0" adds no marker of its own.
        QCOMPARE(describe(*view),
                 u"\n{65280}Colour List : use ^X (Where X is Number)\n1 = {255}Red"
                 "\n{view}2 = {16711680}Blue\n{view}3 = {65280}Green\n{view}4 = {65535}Yellow"
                 "\n{view}5 = {16711935}Pink\n{view}6 = {46847}Orange"
                 "\n{view}7 = {11272192}Navy Blue\n{view}8 = {9868950}Grey"
                 "\n{view}9 = {16777215}White\n{view}0 = Default Colour\n"_s);
    }
};

// Runs the slots in declaration order, with init called before each one.
QTEST_MAIN(TestColouredText)
#include "tst_colouredtext.moc"
