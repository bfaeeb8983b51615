#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Small text helpers shared by the device protocol, the filters and the CUE reader.
namespace platform {

// Strips every character from U+0000 to U+0020 (blanks and control characters) at both
// ends; characters beyond, such as U+007F or U+00A0, stay. The view form gives a part of
// the text it is handed (pass a QString as QStringView(text) to get a view of it).
QString trimControls(const QString &text);
QStringView trimControls(QStringView text);

// Whether blanks (U+0020 only) may come before the sign or the digits.
enum class LeadingBlanks { Skip, Refuse };

// A 32-bit signed decimal integer: optional leading blanks (as asked), an optional '+' or
// '-', then one or more digits 0-9 and nothing else; leading zeros are fine. No value for
// an empty text, a sign alone, trailing characters of any kind (blanks, ".0", letters),
// hexadecimal forms such as "$1F" or "0x1F", other scripts' digits, and values outside
// -2147483648..2147483647.
std::optional<qint32> readInt32(QStringView text, LeadingBlanks leadingBlanks);

// readInt32 with leading blanks skipped, or defaultValue when the text is no such integer.
qint32 strToIntDef(QStringView text, qint32 defaultValue);
qint32 strToIntDef(const QString &text, qint32 defaultValue);

// The ASCII case fold: only the letters a..z become A..Z; every other character, accented
// letters and other scripts included, stays as it is.
constexpr char16_t upperCaseAZ(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}
QString upperCaseAZ(QString text);

// Equal texts once both are folded with upperCaseAZ.
bool equalsIgnoringCaseAZ(QStringView a, QStringView b);

// True when no byte has its high bit set (an empty text too).
bool isAscii(QByteArrayView bytes);

} // namespace platform
