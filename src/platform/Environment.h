#pragma once

#include <QString>

// The program keeps no settings file: what it takes from outside comes from the environment
// (the README lists every variable it reads).
namespace platform {

// The temporary folder: the first non-empty of TMPDIR, TMP and TEMP, unchanged, else "/tmp".
QString tempFolder();

// The user's home folder, taken verbatim from HOME (empty when it is unset).
QString homeFolder();

} // namespace platform
