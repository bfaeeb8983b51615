// Writing sheets, the MP3-to-WAVE correction and the list of a sheet's track files.
#include "cuesheet/CUEFileInfo.h"

#include "cuesheet/CueSheetText.h"
#include "platform/Files.h"
#include "platform/TextCodecs.h"

#include <cmath>
#include <optional>

namespace {

// Minutes (hours carried into them), seconds and milliseconds: the form the reader
// takes, so a written sheet reads back with the same start times, to the millisecond.
QString formatStartTime(double startTime)
{
    constexpr double kMillisecondsPerDay = 24.0 * 60 * 60 * 1000;
    // Only the time of day counts, as with any date-time value.
    const double dayFraction = std::isfinite(startTime) ? std::fmod(std::fabs(startTime), 1.0) : 0.0;
    qint64 ms = std::llround(dayFraction * kMillisecondsPerDay);
    if (ms >= qint64(kMillisecondsPerDay))
        ms = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Windows-1252 as a rule. A text it would spoil (characters it lacks, or bytes that
// would read back as UTF-8) goes out in UTF-8, which the reader tries first.
QByteArray encodeSheet(const QString &text)
{
    QByteArray bytes = platform::codecs::toWindows1252(text);
    if (cuesheet::decodeSheetText(bytes) == text)
        return bytes;
    return text.toUtf8();
}

// <directory>/<name without extension>_old<extension>: album.cue gives album_old.cue,
// and names with longer, shorter or no extensions keep their whole name.
QString backupFileName(const QString &sheetPath)
{
    const qsizetype slash = sheetPath.lastIndexOf(QLatin1Char('/'));
    const QString directory = sheetPath.left(slash + 1);
    const QString name = sheetPath.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return directory + name + QStringLiteral("_old");
    return directory + name.left(dot) + QStringLiteral("_old") + name.sliced(dot);
}

// Lines ending in " MP3" get " WAVE" for every " MP3" they hold; no value when no line
// ends so. The sheet comes back in UTF-8 after a byte-order mark, each line ended by LF.
std::optional<QByteArray> correctedUtf8Sheet(const QString &text)
{
    QStringList lines = cuesheet::splitLines(text);
    bool changed = false;
    for (QString &line : lines) {
        if (line.endsWith(QLatin1String(" MP3"))) {
            changed = true;
            line.replace(QLatin1String(" MP3"), QLatin1String(" WAVE"));
        }
    }
    if (!changed)
        return std::nullopt;
    QByteArray corrected("\xEF\xBB\xBF");
    for (const QString &line : std::as_const(lines)) {
        corrected += line.toUtf8();
        corrected += '\n';
    }
    return corrected;
}

// The same change made on the bytes of a sheet that is not UTF-8: the line ends, a
// byte-order mark or its absence and every other byte stay as they are. " MP3" and the
// line ends are ASCII, so they mean the same in whatever encoding the rest was written.
std::optional<QByteArray> correctedBytes(const QByteArray &bytes)
{
    QByteArray corrected;
    bool changed = false;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < n)
            next += (bytes[next] == '\r' && next + 1 < n && bytes[next + 1] == '\n') ? 2 : 1;
        QByteArray line = bytes.sliced(start, end - start);
        if (line.endsWith(" MP3")) {
            changed = true;
            line.replace(" MP3", " WAVE");
        }
        corrected += line;
        corrected += bytes.sliced(end, next - end);
        start = next;
    }
    if (!changed)
        return std::nullopt;
    return corrected;
}

} // namespace

void TCUEFileInfo::SaveToFile(const QString &FileName) const
{
    const QString crlf = QStringLiteral("\r\n");
    const QChar quote = QLatin1Char('"');
    QString text;
    text += QStringLiteral("PERFORMER \"") + Performer + quote + crlf;
    text += QStringLiteral("TITLE \"") + Title + quote + crlf;
    for (int i = 0; i < Tracks.count(); ++i) {
        const TTrackInfo *track = Tracks.getTrack(i);
        const QString bareName = track->FileName.sliced(track->FileName.lastIndexOf(QLatin1Char('/')) + 1);
        text += QStringLiteral("FILE \"") + bareName + QStringLiteral("\" WAVE") + crlf;
        text += QStringLiteral("  TRACK ") + QString::number(track->TrackNumber) + QStringLiteral(" AUDIO") + crlf;
        text += QStringLiteral("    TITLE \"") + track->TrackTitle + quote + crlf;
        // Every track repeats the album's performer; a track's own is not written.
        text += QStringLiteral("    PERFORMER \"") + Performer + quote + crlf;
        text += QStringLiteral("    INDEX ") + QString::number(track->Index) + QLatin1Char(' ') +
                formatStartTime(track->StartTime) + crlf;
    }
    platform::writeWholeFile(FileName, encodeSheet(text));
}

bool TCUEFileInfo::CheckTrackWave(const QString &aFileName)
{
    const QByteArray original = platform::readWholeFile(aFileName);
    // A UTF-8 sheet is rewritten from its lines; any other is mended byte by byte, since
    // reading it whole in one code page would spoil what another encoding wrote in it.
    const std::optional<QString> text = cuesheet::decodeSheetUtf8(original);
    const std::optional<QByteArray> corrected = text ? correctedUtf8Sheet(*text) : correctedBytes(original);
    if (!corrected)
        return true;

    // The backup holds exactly the bytes just read, and is on disk before the sheet
    // is touched: a failure here leaves the sheet as it was.
    platform::writeWholeFile(backupFileName(aFileName), original, true);
    platform::writeWholeFile(aFileName, *corrected);
    return true;
}

std::unique_ptr<TTrackFileList> getCUEFileList(const QString &path)
{
    const TCUEFileInfo sheet(path);
    auto list = std::make_unique<TTrackFileList>();
    for (int i = 0; i < sheet.Tracks.count(); ++i)
        list->add(sheet.Tracks.getTrack(i)->FileName);
    return list;
}
