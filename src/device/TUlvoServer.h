#pragma once

#include <QString>

// One device found on the network; listed once per identifier.
class TUlvoServer {
public:
    // The parameter order (address, identifier, name, version) is not the field order.
    TUlvoServer(const QString &aIP, const QString &aID, const QString &aName, qint32 aVersion)
        : UlvoIP(aIP), UlvoName(aName), UlvoID(aID), UlvoVer(aVersion)
    {
    }

    QString UlvoIP; // address the discovery answer came from
    QString UlvoName;
    QString UlvoID;
    qint32 UlvoVer; // -1 when the answer's version is not an integer
};
