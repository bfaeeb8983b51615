#pragma once

#include <QString>

class TUlvoServer;

// One catalogue entry of one device. Plain data: the handlers fill and read it.
class TMovieInfo {
public:
    TMovieInfo(const QString &aID, const QString &aTitle, const QString &aImageName, TUlvoServer *aUlvoServer)
        : MovieTitle(aTitle), ImageName(aImageName), MovieID(aID), UlvoServer(aUlvoServer)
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
    TUlvoServer *UlvoServer; // referenced, not owned
};
