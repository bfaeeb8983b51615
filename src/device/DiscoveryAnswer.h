#pragma once

#include <QString>

// Reading a device's answer to the discovery probe: "ULVOSYSTEM..." ";" identifier ";"
// version ";" name, and the texts built from it.

// Text before the first delimiter; text becomes what follows it. No delimiter: returns ""
// and text is unchanged (so a missing field leaves the rest for the later fields).
QString cutAndGetToChar(QString &text, QChar delimiter);

// Strips every character from U+0000 to U+0020 at both ends.
QString trimControls(const QString &text);

// A 32-bit signed decimal integer, or defaultValue when text is not exactly one.
// Accepted: any number of leading blanks (U+0020 only), an optional '+' or '-', then one
// or more digits 0-9 and nothing else. Leading zeros are fine. Rejected (default): an
// empty text, a sign alone, trailing characters of any kind (blanks, ".0", letters),
// hexadecimal forms such as "$1F" or "0x1F", and values outside -2147483648..2147483647.
qint32 strToIntDef(const QString &text, qint32 defaultValue);
qint32 strToIntDef(QStringView text, qint32 defaultValue);

struct TDiscoveryAnswer {
    QString id;
    qint32 version = -1;
    QString name;
};

// True when text is an answer that lists a device: it begins with "ULVOSYSTEM" (exactly,
// at the very start) and its trimmed identifier is not empty. The tag, identifier and
// version are cut at ';' and trimmed; the version is -1 when it is not an integer; the
// name is the rest of the text, untrimmed. The fields are filled whenever the tag matches,
// also when the identifier turns out empty.
bool parseDiscoveryAnswer(const QString &text, TDiscoveryAnswer &answer);

// The device list's item text: name + " (" + sender address + "-" + identifier + ")".
QString ulvoItemText(const TDiscoveryAnswer &answer, const QString &senderIp);

// The broadcast address probed for a local address: its text up to and including the
// last "." followed by "255" (no netmask is consulted); an address without "." gives "255".
QString broadcastAddressFor(const QString &address);
