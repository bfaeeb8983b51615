#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reading and writing by the file's name.
namespace platform {

// The most readWholeFile reads unless told otherwise: far above any text file the program
// reads whole (a CUE sheet of a few kilobytes).
constexpr qint64 kMaxWholeFileSize = qint64(64) << 20;

// The whole file. Only a regular file is read, a symbolic link to one followed: a folder,
// a FIFO, a device or a socket is refused before any read, so the call neither waits on a
// writer nor reads without end. platform::PlatformError when the file cannot be opened or
// read, is no regular file, or holds more than maxSize bytes.
QByteArray readWholeFile(const QString &path, qint64 maxSize = kMaxWholeFileSize);

// Creates or truncates the file and writes the bytes; platform::PlatformError on failure.
// syncToDisk makes the data durable before returning, for copies that must be complete
// before the original is changed.
void writeWholeFile(const QString &path, const QByteArray &bytes, bool syncToDisk = false);

} // namespace platform
