/*
 * Splits a discovery answer at ';' into identifier, version and name, and builds the texts shown
 * and probed from it.
 */
#include "device/DiscoveryAnswer.h"

#include "device/UlvoDevice.h"
#include "platform/TextHelpers.h"

using platform::strToIntDef;
using platform::trimControls;

QString cutAndGetToChar(QString &text, QChar delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0)
        return QString();
    QString head = text.left(at);
    text.remove(0, at + 1);
    return head;
}

bool parseDiscoveryAnswer(const QString &text, TDiscoveryAnswer &answer)
{
    if (!text.startsWith(UlvoDevice::kAnswerTag))
        return false;
    QString rest = text;
    cutAndGetToChar(rest, QLatin1Char(';')); // the tag: only its start matters, checked above
    // For "ULVOSYSTEM;A1;3;Hall" the cuts give identifier "A1" and version 3, and "Hall" is left
    // as the name. An answer with no ';' gives an empty identifier, so the function returns false.
    answer.id = trimControls(cutAndGetToChar(rest, QLatin1Char(';')));
    answer.version = strToIntDef(trimControls(cutAndGetToChar(rest, QLatin1Char(';'))), -1);
    answer.name = rest;
    return !answer.id.isEmpty();
}

QString ulvoItemText(const TDiscoveryAnswer &answer, const QString &senderIp)
{
    return answer.name + QStringLiteral(" (") + senderIp + QLatin1Char('-') + answer.id + QLatin1Char(')');
}

QString broadcastAddressFor(const QString &address)
{
    const qsizetype lastDot = address.lastIndexOf(QLatin1Char('.'));
    return address.left(lastDot + 1) + QStringLiteral("255");
}
