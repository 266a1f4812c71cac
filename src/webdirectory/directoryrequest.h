#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

// What the directory reads from a request and what it answers, as plain
// values: no sockets, no database, no clock. Every byte of a request may be
// hostile.
namespace webdirectory {

// A request longer than this, head and body together, is refused unread.
inline constexpr qsizetype MaxRequestBytes = 16 * 1024;

// The folder of the scripts on the directory's host.
inline constexpr char16_t ScriptFolder[] = u"/masterserver/master1/asp/";

struct Request
{
    QByteArray method; // "GET", "POST", ...
    QByteArray target; // path and query as sent, still encoded
    QByteArray body; // a form's fields, for a POST
    QString caller; // the caller's address as the service sees it
};

struct Answer
{
    int status = 200;
    QByteArray body;
    // One short line for the log: what was asked and answered, never a
    // password or a report's text.
    QString summary;
};

// The path of a request target, decoded, and its query, still encoded.
struct Target
{
    bool ok = false;
    QString path;
    QByteArray query;
};

// Splits an origin-form ("/path?query") or absolute-form
// ("http://host/path?query") target. Not ok when the path holds a bad
// escape, a control character or a byte outside ASCII.
[[nodiscard]] Target splitTarget(QByteArrayView target);

enum class FieldsStatus { Ok, Malformed, Repeated };

// The fields of a query or form body by their names in lower case (field
// names compare without regard to case, as the old scripts did). Values are
// decoded from "+" and "%XX" escapes as Windows-1252 bytes.
struct Fields
{
    FieldsStatus status = FieldsStatus::Ok;
    QHash<QString, QString> values;

    [[nodiscard]] bool has(const QString &name) const { return values.contains(name.toLower()); }
    [[nodiscard]] QString value(const QString &name) const { return values.value(name.toLower()); }
};

// Malformed: a bad escape, a raw byte outside printable ASCII. Repeated: a
// name that comes twice, also across a query and a body.
[[nodiscard]] Fields parseFields(QByteArrayView encoded, Fields fields = {});

// "@@START@@", the payload as Windows-1252 bytes, "@@END@@".
[[nodiscard]] QByteArray framed(const QString &payload);

// A name or address that the lobby list can carry as it is: no control
// character, no "|" (the list's separator is "||", and a "|" next to it
// would move every later field) and no "@@" (the markers that frame the
// answer), and at most maxLength characters.
[[nodiscard]] bool isListableText(const QString &text, qsizetype maxLength);

// An identifier as the clients send it: ASCII digits only, 1 to 32767.
[[nodiscard]] int parseIdentifier(const QString &text);

} // namespace webdirectory
