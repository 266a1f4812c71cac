#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Texts on the wire, in web replies and in game files are bytes in
// Windows-1252. Every byte value 0-255 maps to exactly one character and
// back, so that a peer's bytes survive text -> bytes -> text unchanged: the
// five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control characters of the same value.
namespace wire {

// Bytes -> text; never fails.
[[nodiscard]] QString toText(QByteArrayView bytes);

// Text -> bytes; a character that Windows-1252 cannot hold becomes one '?',
// also when it takes two UTF-16 units (an emoji).
[[nodiscard]] QByteArray toBytes(QStringView text);

// True when every character of text has a Windows-1252 byte.
[[nodiscard]] bool isRepresentable(QStringView text);

// text as its receiver gets it: toText(toBytes(text)).
[[nodiscard]] QString sendable(QStringView text);

// The characters of text that the wire cannot carry, each once, in the
// order they first appear; a pair of UTF-16 units is one character.
[[nodiscard]] QStringList unsendable(QStringView text);

} // namespace wire
