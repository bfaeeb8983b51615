/*
 * Reads folders from the environment: the first non-empty of TMPDIR, TMP and TEMP, else "/tmp".
 */
#include "platform/Environment.h"

namespace platform {

QString tempFolder()
{
    for (const char *name : {"TMPDIR", "TMP", "TEMP"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("/tmp");
}

QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

} // namespace platform
