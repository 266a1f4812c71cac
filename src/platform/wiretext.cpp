/*
 * Converts between QString and single-byte Windows-1252 text. byteFor maps one UTF-16 unit to its
 * byte, or to -1 when there is none. The other functions build on it, and toText uses the
 * kHighControls table for the reverse direction.
 */
#include "wiretext.h"

#include <array>

namespace wire {
namespace {

// 0x80-0x9F of Windows-1252; the undefined bytes keep their C1 code point.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int byteFor(char16_t c)
{
    // Units below 0x80 and in 0xA0-0xFF are their own byte, e.g. U+00E9 gives 0xE9. Only the 32
    // table entries can give 0x80-0x9F, found by a linear search.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QString toText(QByteArrayView bytes)
{
    // Each byte becomes one UTF-16 unit, so the result has exactly bytes.size() units and is
    // filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? kHighControls[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray toBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteFor(text[i].unicode());
        if (b >= 0) {
            bytes.append(static_cast<char>(b));
            continue;
        }
        bytes.append('?');
        // Skipping the low surrogate of a valid pair makes an emoji one '?'. A lone surrogate also
        // gives one '?'.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return bytes;
}

QString sendable(QStringView text)
{
    return toText(toBytes(text));
}

QStringList unsendable(QStringView text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteFor(text[i].unicode()) >= 0)
            continue;
        const bool pair
            = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString character = text.mid(i, pair ? 2 : 1).toString();
        if (!found.contains(character))
            found.append(character);
        if (pair)
            ++i;
    }
    return found;
}

bool isRepresentable(QStringView text)
{
    for (const QChar c : text) {
        if (byteFor(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace wire
