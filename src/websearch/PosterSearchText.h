#pragma once

#include <QString>

// The texts of the poster search that come from an entry.

// The search text for an entry: for MediaType below 4 the title memo's lines (a line ends
// at LF or CR LF) run together, with a CR left inside a line read as a blank, + " LOCANDINA";
// for 4 and above the stored title with CR as a blank and LF dropped, + " AUDIO CD COVER".
// The result is trimmed of characters up to U+0020 at both ends; inner blanks stay.
QString posterSearchText(qint32 mediaType, const QString &titleMemoText, const QString &storedTitle);

// The ASCII letters and digits of S, in order.
QString RemoveNonFSChars(const QString &S);

// The name of a cover file taken from the search: MovieID, "_", the title's letters and
// digits, ".jpg" (no "_" when the identifier is empty). The identifier comes from the
// device: "/", "\" and NUL are dropped from it, so the name never leaves its folder.
QString coverFileName(const QString &movieId, const QString &movieTitle);

// folder + "/" (unless it ends in one) + name.
QString joinPath(const QString &folder, const QString &name);
