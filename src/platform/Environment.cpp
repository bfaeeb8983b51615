#include "platform/Environment.h"

#include <QSettings>
#include <QStandardPaths>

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

QString setting(const QString &key, const QString &defaultValue)
{
    const QByteArray envName = "ULVO_" + key.toUpper().toLatin1();
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings ini(folder + QStringLiteral("/UlvoGyrafold.ini"), QSettings::IniFormat);
    return ini.value(key, defaultValue).toString();
}

} // namespace platform
