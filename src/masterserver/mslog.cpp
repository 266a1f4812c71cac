/*
 * Turns log lines and the banner into terminal bytes, either with ANSI 24-bit colour sequences or
 * as plain text. A line's style number selects a colour, boldness and a two-space indent from a
 * fixed table, and caret-digit codes inside the text switch colour partway through. Text is
 * flattened to a single line first, so each call yields exactly one newline-terminated line, and
 * coloured output always ends with a reset.
 */
#include "mslog.h"

namespace mslog {

namespace {

struct Rgb
{
    int r;
    int g;
    int b;
};

struct Style
{
    Rgb colour;
    bool bold;
    bool indent;
};

// The nine system-line styles of the log view.
constexpr Style Styles[] = {
    { { 255, 255, 255 }, false, false }, // 0
    { { 0, 255, 0 }, false, false }, // 1
    { { 0, 192, 0 }, true, true }, // 2
    { { 192, 192, 0 }, false, true }, // 3
    { { 255, 255, 0 }, false, false }, // 4
    { { 0, 255, 0 }, false, true }, // 5
    { { 255, 0, 0 }, false, false }, // 6
    { { 255, 255, 255 }, false, false }, // 7
    { { 255, 0, 0 }, false, true }, // 8
};

// "^1" to "^9"; "^0" is the terminal's own colour.
constexpr Rgb CodeColours[] = {
    { -1, -1, -1 },  { 255, 0, 0 },   { 0, 0, 255 }, { 0, 255, 0 },     { 255, 255, 0 },
    { 255, 0, 255 }, { 255, 182, 0 }, { 0, 0, 172 }, { 150, 150, 150 }, { 255, 255, 255 },
};

const QByteArray Reset = QByteArrayLiteral("\x1b[0m");

// A caret as the last character, or followed by a non-digit, is not a code and stays in the text.
bool isCode(QStringView text, qsizetype i)
{
    return text.at(i) == u'^' && i + 1 < text.size() && text.at(i + 1) >= u'0'
        && text.at(i + 1) <= u'9';
}

// A negative red marks the terminal's default colour. Otherwise {255, 0, 0} not bold becomes ESC
// "[0;38;2;255;0;0m".
QByteArray colourOf(const Rgb &rgb, bool bold)
{
    if (rgb.r < 0)
        return bold ? QByteArrayLiteral("\x1b[0;1m") : QByteArrayLiteral("\x1b[0;39m");
    return QByteArrayLiteral("\x1b[") + (bold ? "1;" : "0;") + "38;2;" + QByteArray::number(rgb.r)
        + ';' + QByteArray::number(rgb.g) + ';' + QByteArray::number(rgb.b) + 'm';
}

// The text with its codes as colours, starting in the style's colour.
QByteArray coloured(QStringView text, const Style &style)
{
    QByteArray out = colourOf(style.colour, style.bold);
    qsizetype runStart = 0;
    // Text between codes is copied in runs. Each code switches colour but keeps the style's
    // boldness, and the index skips its digit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isCode(text, i))
            continue;
        out += text.mid(runStart, i - runStart).toUtf8();
        out += colourOf(CodeColours[text.at(i + 1).unicode() - u'0'], style.bold);
        runStart = i + 2;
        ++i;
    }
    out += text.mid(runStart).toUtf8();
    return out;
}

// Style numbers outside 0 to 8 fall back to style 0, so any int is accepted.
const Style &styleOf(int number)
{
    return Styles[(number >= 0 && number < int(std::size(Styles))) ? number : 0];
}

} // namespace

QString bannerText()
{
    return QStringLiteral("^3Welcome to ^2T^4A^1R^9nwick ^3Velkor - Master Server");
}

QString dateTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString timePrefix(const QDateTime &time)
{
    return dateTimeText(time) + u" - ";
}

// Line and paragraph separators are blanked as well as control characters, so the newline added by
// terminalLine is the only line break.
QString oneLine(QStringView text)
{
    QString line = text.toString();
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == QChar::LineSeparator
            || u == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

QString withoutCodes(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isCode(text, i)) {
            ++i;
            continue;
        }
        plain += text.at(i);
    }
    return plain;
}

QByteArray terminalLine(const LogLine &line, bool colour)
{
    const Style &style = styleOf(line.style);
    const QString text = oneLine(line.text);
    const QString indent = style.indent ? QStringLiteral("  ") : QString();
    QByteArray out;
    // Plain output removes the caret codes so they do not appear literally.
    if (!colour) {
        if (line.showTime)
            out += timePrefix(line.time).toUtf8();
        out += (indent + withoutCodes(text)).toUtf8();
        return out + '\n';
    }
    // The time prefix is always drawn in style 7, whatever the line's own style.
    if (line.showTime)
        out += coloured(timePrefix(line.time), Styles[7]);
    out += coloured(QString(indent + text), style);
    // The reset stops the last colour from carrying over into whatever the terminal prints next.
    return out + Reset + '\n';
}

QByteArray terminalBanner(bool colour)
{
    const QString rule(BannerRuleLength, u'_');
    if (!colour)
        return (withoutCodes(bannerText()) + u'\n' + rule + u"\n\n").toUtf8();
    return coloured(bannerText(), Styles[0]) + Reset + '\n' + coloured(rule, Styles[0]) + Reset
        + "\n\n";
}

} // namespace mslog
