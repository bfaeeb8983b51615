#pragma once

#include "platform/WebHttpClient.h"

#include <QString>

// Where the poster search asks, and how its two clients are set up.
namespace websearch {

// The image-search host (with an optional ":port"). The environment variable replaces the
// default; the program keeps no settings file.
inline constexpr char kImageSearchHostVariable[] = "ULVO_IMAGE_SEARCH_HOST";
inline const QString kDefaultImageSearchHost = QStringLiteral("www.google.com");
// A PEM file of certificates trusted for the search page besides the system's store.
inline constexpr char kExtraCaFileVariable[] = "ULVO_EXTRA_CA_FILE";

QString imageSearchHost();
QString extraCaFile();

// The query keys that follow the search text.
inline const QString kSearchQueryTail =
    QStringLiteral("&espv=2&rlz=1C1GIGM_enIT532IT532&biw=1207&bih=998&source=lnms&tbm=isch");

// The search text as one query value: every character that would end, split or break the
// value ("&", "=", "+", "#", "%", blanks and controls, non-ASCII letters and the rest of
// the list below) as the "%XX" bytes of its UTF-8 form; everything else unchanged.
QString encodeSearchText(const QString &text);

// "https://" + host + "/search?q=" + the encoded text + the fixed keys.
QString searchAddress(const QString &host, const QString &text);

// The limits of one request: a picture or a page larger than this fails.
inline constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;
inline constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

// The page client: HTTPS only, redirects (up to 15) only to HTTPS, the server's
// certificate and name checked against the system's store and the extra CA file, TLS 1.2
// or later, browser-like headers, bounded in time and size.
platform::WebHttpClient::Options pageClientOptions();
// The picture client: the device client's defaults (Accept "text/html, */*", User-Agent
// "Mozilla/3.0 (compatible; Indy Library)"), plain HTTP only, no redirects, bounded.
platform::WebHttpClient::Options pictureClientOptions();

// Process-wide limits of both clients; tests shorten them.
void setTransferLimits(const platform::TransferLimits &page, const platform::TransferLimits &picture);
platform::TransferLimits defaultPageLimits();
platform::TransferLimits defaultPictureLimits();

// The logged text of a failed page request: the error's text, " (", the status code of
// the last answer (-1 when no status line arrived), ")".
QString downloadErrorText(const QString &message, long statusCode);

} // namespace websearch
