#pragma once

#include "cuesheet/TReadStatus.h"
#include "cuesheet/TTrackFileList.h"
#include "cuesheet/TTrackInfo.h"
#include "cuesheet/TTrackInfoList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

// One CUE sheet: the album's performer and title and its tracks. The reader is
// line-oriented and tolerant: it looks for the keywords TRACK, PERFORMER, TITLE, FILE
// and INDEX anywhere in a line outside double-quoted values and silently skips what it
// cannot interpret, so the content of a file never makes reading fail. The sheet owns
// its tracks.
class TCUEFileInfo {
public:
    // Reads the sheet file at aFileName; platform::PlatformError when it cannot be read.
    explicit TCUEFileInfo(const QString &aFileName);
    // Reads a sheet from bytes already in memory, exactly as the file reader does.
    static TCUEFileInfo loadFromBytes(const QByteArray &bytes);

    TCUEFileInfo(const TCUEFileInfo &) = delete;
    TCUEFileInfo &operator=(const TCUEFileInfo &) = delete;
    TCUEFileInfo(TCUEFileInfo &&) = default;
    TCUEFileInfo &operator=(TCUEFileInfo &&) = default;

    // Changes the file type MP3 to WAVE on every line of the sheet file that ends with
    // " MP3", after a byte copy of the file has been saved as <name>_old<extension>.
    // A UTF-8 sheet is written back in UTF-8 with a byte-order mark and LF line ends; a
    // sheet that is not UTF-8 keeps every other byte and its line ends as they were.
    // Nothing is written when no line ends with " MP3". Uses no sheet object.
    // platform::PlatformError when a file cannot be read or written.
    static bool CheckTrackWave(const QString &aFileName);
    // Writes the sheet in a fixed layout with CR LF line ends, in Windows-1252 (UTF-8
    // when the texts hold what Windows-1252 cannot carry back to the reader);
    // platform::PlatformError when the file cannot be created or written.
    void SaveToFile(const QString &FileName) const;

    QString Performer;
    QString Title;
    TTrackInfoList Tracks;
    QStringList *tempsl = nullptr; // not used by the model

private:
    TCUEFileInfo() = default;
    void load(const QByteArray &bytes);

    void AssignValue(QStringView line);
    TTrackInfo *currentTrack() const;
    static bool IsComment(QStringView line);
    // Each takes the rest of the line after its keyword.
    static void AssignTrackData(QStringView afterKeyword, TTrackInfo &track);
    static QString getPerformer(QStringView afterKeyword);
    static QString getTitle(QStringView afterKeyword);
    static QString getFile(QStringView afterKeyword);
    static qint32 ExtractIndex(QStringView rest);
    // No value when the time cannot be read or is out of range.
    static std::optional<double> ExtractStartTime(QStringView rest);

    QString FileName; // the FILE value current while reading, not the sheet's path
    TReadStatus Status = rsMainTitle;
};

// The sorted names of the audio files the tracks of the sheet at path refer to, each
// once; the caller owns the list. platform::PlatformError when the sheet cannot be read.
std::unique_ptr<TTrackFileList> getCUEFileList(const QString &path);
