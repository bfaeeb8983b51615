#pragma once

#include "device/TUlvoServer.h"

#include <QString>

#include <memory>

// One catalogue entry of one device. Plain data: the handlers fill and read it.
//
// Entries and device records are shared: whatever uses one (the store, the entry list, the
// entry being edited, a save or cover download under way) holds a std::shared_ptr to it,
// and it goes when the last of them lets go. An entry keeps its device alive.
class TMovieInfo {
public:
    TMovieInfo(const QString &aID, const QString &aTitle, const QString &aImageName,
               std::shared_ptr<TUlvoServer> aUlvoServer)
        : MovieTitle(aTitle), ImageName(aImageName), MovieID(aID), UlvoServer(std::move(aUlvoServer))
    {
    }

    // The code the catalogue gives audio entries; every other value is a video entry.
    static constexpr qint32 kAudio = 4;
    bool isAudio() const { return MediaType == kAudio; }

    QString MovieTitle;
    QString MovieDirector;
    QString MovieYear;
    QString MovieGenre;
    QString MovieDuration;
    QString MoviePlot;
    QString MovieCast;
    QString MovieFile;
    QString MoviePath;
    QString ImageName; // "Generic.jpg": no cover of its own
    QString MovieID;
    qint32 MediaType = 0;
    std::shared_ptr<TUlvoServer> UlvoServer; // the device the entry came from
};
