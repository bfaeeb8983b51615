#pragma once

#include "cuesheet/CUEFileInfo.h"

#include "TempDir.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace cuetest {

inline qint64 startMs(double startTime)
{
    return std::llround(startTime * 24.0 * 60 * 60 * 1000);
}

// A sheet as one text: a header line, then one line per track, all fields spelled out,
// so a table of cases can state whole results and a failure shows every difference.
inline QString describe(const TCUEFileInfo &sheet)
{
    QStringList out{QStringLiteral("P=%1|T=%2").arg(sheet.Performer, sheet.Title)};
    for (int i = 0; i < sheet.Tracks.count(); ++i) {
        const TTrackInfo *t = sheet.Tracks.getTrack(i);
        out << QStringLiteral("[%1] file=%2|type=%3|title=%4|perf=%5|index=%6|at=%7")
                   .arg(t->TrackNumber)
                   .arg(t->FileName, t->TrackType, t->TrackTitle, t->Performer)
                   .arg(t->Index)
                   .arg(startMs(t->StartTime));
    }
    return out.join(QLatin1Char('\n'));
}

// Reads a sheet through a real file, the way the program does.
inline TCUEFileInfo readSheet(const QByteArray &bytes)
{
    TempDir dir;
    return TCUEFileInfo(dir.write(QStringLiteral("sheet.cue"), bytes));
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

} // namespace cuetest
