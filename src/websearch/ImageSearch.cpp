/*
 * Builds the image-search address from a search text and sets up the options of two HTTP clients,
 * one for the result page and one for pictures. The transfer limits of both clients live in two
 * process-wide values behind one mutex. setTransferLimits replaces both at once, and the options
 * functions copy them at call time, so limits set before a client is set up apply to it. The
 * search host and the extra CA file are read from the environment each time they are asked for.
 */
#include "websearch/ImageSearch.h"

#include <mutex>

namespace websearch {

namespace {

// Both clients' limits; a page may take longer than a picture.
platform::TransferLimits limitsDefault(long totalSeconds, qint64 maxBodyBytes)
{
    platform::TransferLimits l;
    l.connectMs = 10000;
    l.stallSeconds = 20;
    // An answer that drips a few bytes a second is as good as none.
    l.lowSpeedBytesPerSecond = 100;
    l.lowSpeedSeconds = 20;
    l.totalSeconds = totalSeconds;
    l.maxBodyBytes = maxBodyBytes;
    return l;
}

// Every read and write of the two limit values below goes through this lock; readers return a
// copy.
std::mutex g_limitsLock;
// A whole page transfer gets 120 seconds and a picture gets 60; each is capped at its own byte
// constant.
platform::TransferLimits g_pageLimits = limitsDefault(120, kMaxPageBytes);
platform::TransferLimits g_pictureLimits = limitsDefault(60, kMaxPictureBytes);

bool needsEscape(char16_t c)
{
    // This covers controls, the blank and DEL, and every UTF-16 unit above ASCII, including both
    // halves of a surrogate pair.
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    // Characters an address cannot carry as they are.
    case '*':
    case '<':
    case '>':
    case '#':
    case '%':
    case '"':
    case '{':
    case '}':
    case '|':
    case '\\':
    case '^':
    case '[':
    case ']':
    case '`':
    // Characters that would end the value or change its meaning at the server.
    case '&':
    case '=':
    case '+':
        return true;
    default:
        return false;
    }
}

} // namespace

QString imageSearchHost()
{
    const QString host = qEnvironmentVariable(kImageSearchHostVariable);
    return host.isEmpty() ? kDefaultImageSearchHost : host;
}

QString extraCaFile()
{
    return qEnvironmentVariable(kExtraCaFileVariable);
}

QString encodeSearchText(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // This only reserves a lower bound, since each escaped byte takes three characters.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!needsEscape(c)) {
            out.append(QChar(c));
            continue;
        }
        // A surrogate pair is one character: its UTF-8 form has four bytes.
        qsizetype length = 1;
        // Only a high surrogate directly followed by a low one is taken as a pair; any other
        // escaped unit is converted alone. For example "é" (U+00E9) becomes the UTF-8 bytes C3 A9,
        // which are written as "%C3%A9", and "a b" becomes "a%20b".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        for (const char b : bytes) {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[(uchar(b) >> 4) & 0xF]));
            out.append(QLatin1Char(hex[uchar(b) & 0xF]));
        }
        // This steps over the low surrogate already encoded with its high half; with length 1 it
        // adds nothing.
        i += length - 1;
    }
    return out;
}

QString searchAddress(const QString &host, const QString &text)
{
    // The host is inserted as given, with no encoding.
    return QStringLiteral("https://") + host + QStringLiteral("/search?q=") + encodeSearchText(text) + kSearchQueryTail;
}

platform::WebHttpClient::Options pageClientOptions()
{
    platform::WebHttpClient::Options o;
    o.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/33.0.1750.154 Safari/537.36");
    o.headers = {
        {"Accept", "text/html, */*"},
        {"Proxy-Connection", "Keep-Alive"},
        {"Cache-control", "no-cache"},
    };
    o.maxRedirects = 15;
    o.redirectProtocols = QStringLiteral("https");
    o.allowedProtocols = QStringLiteral("https");
    o.verifyPeer = true;
    // The CA file path is read from the environment when these options are built.
    o.extraCaFile = extraCaFile();
    o.tls12OrLater = true;
    // The limits are copied now, so a later setTransferLimits call leaves options that were
    // already built unchanged.
    o.limits = defaultPageLimits();
    return o;
}

platform::WebHttpClient::Options pictureClientOptions()
{
    platform::WebHttpClient::Options o;
    o.userAgent = QStringLiteral("Mozilla/3.0 (compatible; Indy Library)");
    o.headers = {{"Accept", "text/html, */*"}};
    // No redirect is followed, and only plain HTTP is allowed.
    o.maxRedirects = 0;
    o.redirectProtocols = QStringLiteral("http");
    o.allowedProtocols = QStringLiteral("http");
    o.limits = defaultPictureLimits();
    return o;
}

void setTransferLimits(const platform::TransferLimits &page, const platform::TransferLimits &picture)
{
    // Both values change under one hold of the lock, so a concurrent reader gets either the old or
    // the new value of each.
    std::lock_guard lock(g_limitsLock);
    g_pageLimits = page;
    g_pictureLimits = picture;
}

platform::TransferLimits defaultPageLimits()
{
    std::lock_guard lock(g_limitsLock);
    return g_pageLimits;
}

platform::TransferLimits defaultPictureLimits()
{
    std::lock_guard lock(g_limitsLock);
    return g_pictureLimits;
}

QString downloadErrorText(const QString &message, long statusCode)
{
    // For example "Timeout" with status -1 gives "Timeout (-1)".
    return message + QStringLiteral(" (") + QString::number(statusCode) + QStringLiteral(")");
}

} // namespace websearch
