#pragma once

#include <QString>

// One track of a CUE sheet. Plain data: the reader fills it, its owner may change it.
class TTrackInfo {
public:
    TTrackInfo() = default;

    QString FileName;       // the FILE value current when the track's TRACK line was read
    qint32 TrackNumber = 0; // -1 once read when the number is missing or not an integer
    QString TrackType;      // what follows the number on the TRACK line, such as AUDIO
    QString TrackTitle;
    QString Performer;
    qint32 Index = 0;
    double StartTime = 0.0; // time of day as a fraction of 24 hours
};
