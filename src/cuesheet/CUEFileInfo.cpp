// The sheet reader: one line at a time, each line by itself.
#include "cuesheet/CUEFileInfo.h"

#include "cuesheet/CueSheetText.h"
#include "platform/Files.h"
#include "platform/TextHelpers.h"

#include <algorithm>

namespace {

using platform::LeadingBlanks;
using platform::readInt32;
// Blanks and control characters (codes 0 to 32) are cut from both ends.
using platform::trimControls;

// The first c in s at or after from, -1 when there is none. A plain loop: a sheet's lines
// are short, and the library's search costs more to call than to run on them.
qsizetype find(QStringView s, QChar c, qsizetype from = 0)
{
    const QChar *const data = s.data();
    for (qsizetype i = from, n = s.size(); i < n; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

qsizetype findLast(QStringView s, QChar c)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i] == c)
            return i;
    }
    return -1;
}

QString removeAll(QStringView s, QStringView needle)
{
    qsizetype at = s.indexOf(needle);
    if (at < 0)
        return s.toString();
    QString out;
    out.reserve(s.size());
    qsizetype from = 0;
    for (; at >= 0; at = s.indexOf(needle, from)) {
        out.append(s.sliced(from, at - from));
        from = at + needle.size();
    }
    out.append(s.sliced(from));
    return out;
}

// The same for one character.
QString removeAll(QStringView s, QChar c)
{
    qsizetype at = find(s, c);
    if (at < 0)
        return s.toString();
    QString out(s.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype from = 0;
    for (; at >= 0; at = find(s, c, from)) {
        std::copy(s.data() + from, s.data() + at, to);
        to += at - from;
        from = at + 1;
    }
    to = std::copy(s.data() + from, s.data() + s.size(), to);
    out.truncate(to - out.constData());
    return out;
}

// a starts with b, compared unit by unit (the keywords are a few units long).
bool startsWithUnits(QStringView a, QStringView b)
{
    if (a.size() < b.size())
        return false;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

constexpr QStringView kTrack = u"TRACK";
constexpr QStringView kPerformer = u"PERFORMER";
constexpr QStringView kTitle = u"TITLE";
constexpr QStringView kFile = u"FILE";
constexpr QStringView kIndex = u"INDEX";
constexpr QChar kQuote = u'"';

// Where each keyword first stands in a line outside double quotes, -1 when it does not.
// A keyword inside a quoted value is part of that value: a title "Intro (BONUS TRACK)"
// starts no track. Each double quote opens or closes a value, so a quote left open runs
// to the end of the line. One pass over the line finds all five: five separate searches
// per line were most of the reader's time.
struct KeywordsInLine {
    qsizetype track = -1;
    qsizetype performer = -1;
    qsizetype title = -1;
    qsizetype file = -1;
    qsizetype index = -1;
};

bool containsUnits(QStringView s, QStringView needle)
{
    for (qsizetype at = find(s, needle.front()); at >= 0; at = find(s, needle.front(), at + 1)) {
        if (startsWithUnits(s.sliced(at), needle))
            return true;
    }
    return false;
}

KeywordsInLine findKeywords(QStringView line)
{
    KeywordsInLine found;
    const qsizetype n = line.size();
    const QChar *const data = line.data();
    const auto firstAt = [line](qsizetype &where, qsizetype i, QStringView keyword) {
        if (where < 0 && startsWithUnits(line.sliced(i), keyword))
            where = i;
    };
    // A keyword is at least four units long, so none starts in the last three.
    const qsizetype last = n - kFile.size();
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'"') {
            // The closing quote, or none: the value runs to the end of the line.
            const qsizetype close = find(line, kQuote, i + 1);
            if (close < 0)
                break;
            i = close;
            continue;
        }
        switch (c) {
        case u'T':
            firstAt(found.track, i, kTrack);
            firstAt(found.title, i, kTitle);
            break;
        case u'P':
            firstAt(found.performer, i, kPerformer);
            break;
        case u'F':
            firstAt(found.file, i, kFile);
            break;
        case u'I':
            firstAt(found.index, i, kIndex);
            break;
        default:
            break;
        }
    }
    return found;
}

// The text after the keyword found at position at.
QStringView after(QStringView line, qsizetype at, QStringView keyword)
{
    return line.sliced(at + keyword.size());
}

} // namespace

TCUEFileInfo::TCUEFileInfo(const QString &aFileName)
{
    load(platform::readWholeFile(aFileName));
}

TCUEFileInfo TCUEFileInfo::loadFromBytes(const QByteArray &bytes)
{
    TCUEFileInfo sheet;
    sheet.load(bytes);
    return sheet;
}

void TCUEFileInfo::load(const QByteArray &bytes)
{
    const QString text = cuesheet::decodeSheetText(bytes);
    cuesheet::forEachLine(text, [this](QStringView line) { AssignValue(line); });
}

// Every keyword found outside quotes applies its effect, in this order, so one line may
// both start a track and name it. TRACK comes first so that such a title goes to the new
// track.
void TCUEFileInfo::AssignValue(QStringView line)
{
    if (IsComment(line))
        return;

    const KeywordsInLine has = findKeywords(line);
    if (has.track >= 0) {
        auto track = std::make_unique<TTrackInfo>();
        AssignTrackData(after(line, has.track, kTrack), *track);
        track->FileName = FileName;
        Tracks.addTrack(std::move(track));
        Status = rsTracks;
    }
    if (has.performer >= 0) {
        QString value = getPerformer(after(line, has.performer, kPerformer));
        if (Status == rsMainTitle)
            Performer = std::move(value);
        else if (TTrackInfo *track = currentTrack())
            track->Performer = std::move(value);
    }
    if (has.title >= 0) {
        QString value = getTitle(after(line, has.title, kTitle));
        if (Status == rsMainTitle)
            Title = std::move(value);
        else if (TTrackInfo *track = currentTrack())
            track->TrackTitle = std::move(value);
    }
    if (has.file >= 0)
        FileName = getFile(after(line, has.file, kFile));
    if (has.index >= 0) {
        TTrackInfo *track = currentTrack();
        if (!track)
            return;
        // The line without every INDEX in it. When the keyword stands once, after nothing but
        // blanks and controls, that is the text after it once trimmed: no copy needed.
        const QStringView afterIndex = after(line, has.index, kIndex);
        QString withoutKeyword;
        QStringView rest;
        if (trimControls(line.first(has.index)).isEmpty() && !containsUnits(afterIndex, kIndex)) {
            rest = trimControls(afterIndex);
        } else {
            withoutKeyword = removeAll(line, kIndex);
            rest = trimControls(QStringView(withoutKeyword));
        }
        // The number stands even when the time that follows cannot be read.
        track->Index = ExtractIndex(rest);
        if (const auto startTime = ExtractStartTime(rest))
            track->StartTime = *startTime;
    }
}

TTrackInfo *TCUEFileInfo::currentTrack() const
{
    return Tracks.isEmpty() ? nullptr : Tracks.getTrack(Tracks.count() - 1);
}

bool TCUEFileInfo::IsComment(QStringView line)
{
    return startsWithUnits(trimControls(line), u"REM ");
}

void TCUEFileInfo::AssignTrackData(QStringView afterKeyword, TTrackInfo &track)
{
    const QStringView s = trimControls(afterKeyword);
    const qsizetype blank = find(s, u' ');
    if (blank < 0) {
        track.TrackNumber = -1;
        track.TrackType = s.toString();
        return;
    }
    track.TrackNumber = readInt32(s.first(blank), LeadingBlanks::Refuse).value_or(-1);
    track.TrackType = s.sliced(blank + 1).toString();
}

QString TCUEFileInfo::getPerformer(QStringView afterKeyword)
{
    return removeAll(trimControls(afterKeyword), kQuote);
}

QString TCUEFileInfo::getTitle(QStringView afterKeyword)
{
    return removeAll(trimControls(afterKeyword), kQuote);
}

// The name ends at the last double quote, which drops a type word such as WAVE after it.
QString TCUEFileInfo::getFile(QStringView afterKeyword)
{
    const QStringView s = trimControls(afterKeyword);
    const qsizetype lastQuote = findLast(s, kQuote);
    if (lastQuote < 0)
        return {};
    return removeAll(s.first(lastQuote), kQuote);
}

qint32 TCUEFileInfo::ExtractIndex(QStringView rest)
{
    const qsizetype blank = find(rest, u' ');
    if (blank < 0)
        return 0;
    return readInt32(trimControls(rest.first(blank)), LeadingBlanks::Refuse).value_or(0);
}

// The time reads as minutes:seconds:milliseconds; minutes beyond 59 carry into hours.
std::optional<double> TCUEFileInfo::ExtractStartTime(QStringView rest)
{
    const qsizetype blank = find(rest, u' ');
    if (blank < 0)
        return 0.0;
    const QStringView t = trimControls(rest.sliced(blank + 1));

    const qsizetype firstColon = find(t, u':');
    if (firstColon < 0)
        return std::nullopt;
    const QStringView afterMinutes = t.sliced(firstColon + 1);
    const qsizetype secondColon = find(afterMinutes, u':');
    if (secondColon < 0)
        return std::nullopt;

    const auto m = readInt32(t.first(firstColon), LeadingBlanks::Refuse);
    const auto s = readInt32(afterMinutes.first(secondColon), LeadingBlanks::Refuse);
    const auto f = readInt32(afterMinutes.sliced(secondColon + 1), LeadingBlanks::Refuse);
    if (!m || !s || !f)
        return std::nullopt;

    // Only the low 16 bits of each number count.
    const quint16 minutesTotal = quint16(*m);
    const quint16 seconds = quint16(*s);
    const quint16 milliseconds = quint16(*f);
    const int hours = minutesTotal / 60;
    const int minutes = minutesTotal % 60;
    if (hours >= 24 || seconds >= 60 || milliseconds >= 1000)
        return std::nullopt;

    constexpr double kMillisecondsPerDay = 24.0 * 60 * 60 * 1000;
    return double(hours * 3600000 + minutes * 60000 + seconds * 1000 + milliseconds) / kMillisecondsPerDay;
}
