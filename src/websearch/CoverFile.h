#pragma once

#include <QByteArray>
#include <QString>

// Writes a cover file taken from the search: the bytes go to a new file of their own in
// the same folder (created exclusively), which is then renamed onto the path. An existing
// file of that name is replaced; an existing link is replaced itself, never followed, so
// the write can never land anywhere but at the path. Raises PlatformError.
void saveCoverFile(const QString &path, const QByteArray &bytes);
