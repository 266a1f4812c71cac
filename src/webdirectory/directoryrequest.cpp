/*
 * Parsing and formatting helpers for the directory that work on plain values. They split a request
 * target into a decoded path and a raw query, decode form fields into a map keyed by lower-case
 * names, frame answers, and check listable text and identifiers. splitTarget and parseFields share
 * percentDecoded, which refuses bad escapes and raw bytes that are not printable. parseFields can
 * run twice, passing the query's result into the body pass, so a field repeated across both is
 * caught.
 */
#include "directoryrequest.h"

#include "wiretext.h"

#include <optional>

namespace webdirectory {

namespace {

// One hex digit in either case; anything else gives none, which makes the whole escape bad.
std::optional<int> hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

bool isPrintableAscii(char c)
{
    return c > 0x20 && c < 0x7F;
}

// Undoes "%XX" escapes, and "+" for a space when plusIsSpace. Nothing on a
// bad escape or a raw byte that is not printable ASCII.
std::optional<QByteArray> percentDecoded(QByteArrayView encoded, bool plusIsSpace)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '%') {
            // A % needs two more characters: for "a%4" (size 3) at i = 1, i + 2 = 3 is not below
            // 3, so it is refused.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const std::optional<int> high = hexValue(encoded.at(i + 1));
            const std::optional<int> low = hexValue(encoded.at(i + 2));
            if (!high || !low)
                return std::nullopt;
            // A decoded byte may be any value, so "%0A" gives a newline; splitTarget checks the
            // decoded path again, while field values stay as decoded.
            decoded += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded += ' ';
        } else if (isPrintableAscii(c)) {
            // A literal + stays + in a path, where plusIsSpace is false.
            decoded += c;
        } else {
            // A raw space, control or non-ASCII byte ends decoding with none.
            return std::nullopt;
        }
    }
    return decoded;
}

} // namespace

Target splitTarget(QByteArrayView target)
{
    // A proxy sends the whole address; only its path and query count.
    for (const QByteArrayView scheme : { QByteArrayView("http://"), QByteArrayView("https://") }) {
        if (target.size() >= scheme.size()
            && target.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
            const QByteArrayView rest = target.sliced(scheme.size());
            const qsizetype slash = rest.indexOf('/');
            target = slash < 0 ? QByteArrayView("/") : rest.sliced(slash);
            break;
        }
    }
    if (!target.startsWith('/'))
        return {};

    const qsizetype question = target.indexOf('?');
    const QByteArrayView path = question < 0 ? target : target.first(question);
    const std::optional<QByteArray> decodedPath = percentDecoded(path, false);
    if (!decodedPath)
        return {};
    // Checked after decoding, so an escaped control or non-ASCII byte such as %0A or %FF makes the
    // target not ok.
    for (const char c : *decodedPath) {
        if (!isPrintableAscii(c))
            return {};
    }

    Target split;
    split.ok = true;
    // Latin-1 is exact here, because every byte is already printable ASCII.
    split.path = QString::fromLatin1(*decodedPath);
    // The query is kept encoded, from after the first ? onward, including any later ?.
    if (question >= 0)
        split.query = target.sliced(question + 1).toByteArray();
    return split;
}

Fields parseFields(QByteArrayView encoded, Fields fields)
{
    // A status that is already not Ok from the query pass is returned without parsing.
    if (fields.status != FieldsStatus::Ok)
        return fields;
    qsizetype start = 0;
    // The loop runs while start <= size, so the piece after the last & is seen; empty pieces, as
    // in "a=1&&b=2" or after a trailing &, are skipped.
    while (start <= encoded.size()) {
        qsizetype end = encoded.indexOf('&', start);
        if (end < 0)
            end = encoded.size();
        const QByteArrayView piece = encoded.sliced(start, end - start);
        start = end + 1;
        if (piece.isEmpty())
            continue;

        const qsizetype equals = piece.indexOf('=');
        const QByteArrayView rawName = equals < 0 ? piece : piece.first(equals);
        // A name without = gets an empty value, so "flag" counts as present with "".
        const QByteArrayView rawValue = equals < 0 ? QByteArrayView() : piece.sliced(equals + 1);
        const std::optional<QByteArray> name = percentDecoded(rawName, true);
        const std::optional<QByteArray> value = percentDecoded(rawValue, true);
        if (!name || !value) {
            fields.status = FieldsStatus::Malformed;
            return fields;
        }
        const QString key = wire::toText(*name).toLower();
        // Names compare after lowering, so "Mode" followed by "mode" is a repeat.
        if (fields.values.contains(key)) {
            fields.status = FieldsStatus::Repeated;
            return fields;
        }
        fields.values.insert(key, wire::toText(*value));
    }
    return fields;
}

QByteArray framed(const QString &payload)
{
    return "@@START@@" + wire::toBytes(payload) + "@@END@@";
}

bool isListableText(const QString &text, qsizetype maxLength)
{
    if (text.size() > maxLength || text.contains(u'|') || text.contains(u"@@"))
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return wire::isRepresentable(text);
}

int parseIdentifier(const QString &text)
{
    // At most five digits: "32767" is the top, while "32768", "99999", "", "-1", "1a" and "0" all
    // give 0.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 32767 ? value : 0;
}

} // namespace webdirectory
