#pragma once

#include <QString>

namespace platform {

// The temporary folder: the first non-empty of TMPDIR, TMP and TEMP, unchanged, else "/tmp".
QString tempFolder();

// The user's home folder, taken verbatim from HOME (empty when it is unset).
QString homeFolder();

// A setting created by the safety rules: the environment variable ULVO_<key> wins, then the
// key in the INI file of the user's config folder, then the given default.
QString setting(const QString &key, const QString &defaultValue);

} // namespace platform
