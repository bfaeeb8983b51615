#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text conversions the device protocol and the file formats rely on.
namespace platform::codecs {

// 7-bit ASCII: every UTF-16 unit (or byte) above 0x7F becomes '?'.
QByteArray toAscii7(const QString &text);
QString fromAscii7(const QByteArray &bytes);

// The one-byte form: a UTF-16 unit up to U+00FF becomes that byte, any other '?'.
QByteArray toOneByte(const QString &text);

// Windows-1252, the single-byte code page used for Italian and English.
QString fromWindows1252(const QByteArray &bytes);
// Characters without a Windows-1252 byte become '?'.
QByteArray toWindows1252(const QString &text);
// The Windows-1252 byte of one UTF-16 unit, -1 when the code page has none. The five bytes
// the code page leaves undefined stand for the C1 controls of the same value.
int windows1252Byte(char16_t unit);

// Strict UTF-8: no value when the bytes hold any invalid or overlong sequence,
// a surrogate or a code point beyond U+10FFFF.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

// Quoted-printable (RFC 2045) with CR LF soft line breaks at 76 characters.
QByteArray encodeQuotedPrintable(const QByteArray &bytes);

} // namespace platform::codecs
