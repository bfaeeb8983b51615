#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reading and writing by the file's name.
namespace platform {

// The whole file; platform::PlatformError when it cannot be opened or read.
QByteArray readWholeFile(const QString &path);

// Creates or truncates the file and writes the bytes; platform::PlatformError on failure.
// syncToDisk makes the data durable before returning, for copies that must be complete
// before the original is changed.
void writeWholeFile(const QString &path, const QByteArray &bytes, bool syncToDisk = false);

} // namespace platform
