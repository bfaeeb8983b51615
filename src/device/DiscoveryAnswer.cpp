#include "device/DiscoveryAnswer.h"

#include "device/UlvoDevice.h"

QString cutAndGetToChar(QString &text, QChar delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    if (at < 0)
        return QString();
    QString head = text.left(at);
    text.remove(0, at + 1);
    return head;
}

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

qint32 strToIntDef(const QString &text, qint32 defaultValue)
{
    return strToIntDef(QStringView(text), defaultValue);
}

qint32 strToIntDef(QStringView text, qint32 defaultValue)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        return defaultValue;
    // The magnitude may reach 2^31 for a negative value; stop as soon as it cannot fit.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return defaultValue;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return defaultValue;
    }
    return qint32(negative ? -magnitude : magnitude);
}

bool parseDiscoveryAnswer(const QString &text, TDiscoveryAnswer &answer)
{
    if (!text.startsWith(UlvoDevice::kAnswerTag))
        return false;
    QString rest = text;
    cutAndGetToChar(rest, QLatin1Char(';')); // the tag: only its start matters, checked above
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
