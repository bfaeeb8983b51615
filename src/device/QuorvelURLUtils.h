#pragma once

#include <QString>

// Percent-encoding of the client's request addresses, on UTF-16 code units: A-Z, a-z,
// 0-9 and & . / : = _ stay, every other unit becomes "%" + its upper-case hexadecimal
// value with at least two digits (so U+20AC gives %20AC, not a UTF-8 sequence).
QString URLEncodeChar(QChar c);
QString URLEncode(const QString &text);
