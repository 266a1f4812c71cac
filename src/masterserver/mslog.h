#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringView>

// One line of the master server's log: a text with colour codes ("^0" to
// "^9"), one of the nine system-line styles, and the time it was written
// when it shows one. The console window and the program without a display
// render the same lines.
struct LogLine
{
    QString text;
    int style = 6;
    bool showTime = false;
    QDateTime time;
};
Q_DECLARE_METATYPE(LogLine)

namespace mslog {

// "^3Welcome to ..." : the banner's first line, with its colour codes.
[[nodiscard]] QString bannerText();
// The rule under the banner.
inline constexpr int BannerRuleLength = 76;

// The date, a blank, the time and " - ".
[[nodiscard]] QString timePrefix(const QDateTime &time);
// The same date and time without the dash, as "thetime" tells it.
[[nodiscard]] QString dateTimeText(const QDateTime &time);

// Every control character (line breaks, escapes) as a blank: a log line is
// one line, whatever a peer or an operator put into it.
[[nodiscard]] QString oneLine(QStringView text);
// The text without its colour codes.
[[nodiscard]] QString withoutCodes(QStringView text);

// A line for a terminal or a file, ending in a line feed, in UTF-8. With
// colour, colour codes and styles become ANSI colours and the line ends by
// resetting them, so that nothing carries over to the next line; without,
// the codes are left out.
[[nodiscard]] QByteArray terminalLine(const LogLine &line, bool colour);
[[nodiscard]] QByteArray terminalBanner(bool colour);

} // namespace mslog
