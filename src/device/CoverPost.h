#pragma once

#include "platform/MultipartBody.h"

#include <QString>

// The body of the cover save (post_image.php), two parts in this order:
// movie_id: text/plain, quoted-printable of the one-byte form of the identifier;
// file: the picture file's own name (no folders; RFC 2047 encoded words in UTF-8 when it
// holds anything outside ASCII), image/jpeg whatever the file holds, binary, its bytes.
// The file is read here; a file that cannot be read, or one larger than any cover
// (kMaxCoverFileBytes), raises PlatformError and nothing is built.
platform::MultipartBody buildCoverBody(const QString &movieId, const QString &imageFile);

inline constexpr qint64 kMaxCoverFileBytes = 32 * 1024 * 1024;

// A header word for a file name: the name itself when it is ASCII, else RFC 2047 encoded
// words ("=?UTF-8?B?...?="), each at most 75 characters and each holding whole characters,
// separated by blanks.
QString mimeEncodedFileName(const QString &name);
