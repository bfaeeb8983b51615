#pragma once

#include <QString>

// Reading a device's answer to the discovery probe: "ULVOSYSTEM..." ";" identifier ";"
// version ";" name, and the texts built from it.

// Text before the first delimiter; text becomes what follows it. No delimiter: returns ""
// and text is unchanged (so a missing field leaves the rest for the later fields).
QString cutAndGetToChar(QString &text, QChar delimiter);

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
