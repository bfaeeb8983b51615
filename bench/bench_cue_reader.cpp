// Reads two generated 99-track CUE sheets, one ASCII and one with accented UTF-8 titles and
// performers, many times with our reader and with libcue, from a file and from memory, and
// prints the time per sheet and the ratio. The two readers take turns round by round and
// medians count, to keep the load of other processes out; the figures never fail a build.
#include "cuesheet/CUEFileInfo.h"

#include <libcue.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// A 99-track sheet, CR LF, two INDEX lines per track. The accented one has UTF-8 titles
// and performers of the same length in characters, so it is a few per cent larger in bytes.
QByteArray makeSheet(bool accented)
{
    const QByteArray band = accented ? "La Banda Perch\xC3\xA9 Gi\xC3\xA0" : "The Long Band Name";
    const QByteArray album =
        accented ? "Un Titolo d'Album Pi\xC3\xB9 Lungo, Citt\xC3\xA0 Viva" : "A Rather Long Album Title, Live";
    const QByteArray song = accented ? "La canzone n\xC2\xB0 " : "Song title number ";
    const QByteArray version = accented ? " (pi\xC3\xB9 lunga, c'\xC3\xA8!)" : " (extended version)";
    const QByteArray guest = accented ? " con Jos\xC3\xA9 " : " feat. Guest ";
    QByteArray sheet = "REM GENRE \"Progressive Rock\"\r\nREM DATE 1999\r\nPERFORMER \"" + band + "\"\r\n" +
                       "TITLE \"" + album + "\"\r\n";
    for (int t = 1; t <= 99; ++t) {
        const QByteArray n = QByteArray::number(t).rightJustified(2, '0');
        sheet += "FILE \"" + n + " - Track number " + n + ".wav\" WAVE\r\n";
        sheet += "  TRACK " + n + " AUDIO\r\n";
        sheet += "    TITLE \"" + song + n + version + "\"\r\n";
        sheet += "    PERFORMER \"" + band + guest + n + "\"\r\n";
        const int seconds = t * 37;
        const QByteArray time = QByteArray::number(seconds / 60).rightJustified(2, '0') + ':' +
                                QByteArray::number(seconds % 60).rightJustified(2, '0') + ':' +
                                QByteArray::number(t % 75).rightJustified(2, '0');
        if (t > 1)
            sheet += "    INDEX 00 " + time + "\r\n";
        sheet += "    INDEX 01 " + time + "\r\n";
    }
    return sheet;
}

// The time this thread has spent on a processor: on a machine shared with other work,
// wall-clock time mostly measures the wait for a processor.
double cpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds per call of ours and of the reference, in alternating rounds of many calls
// (the order swapped every other round); medians of the times and of the per-round ratio.
struct Figures {
    double ours;
    double reference;
    double ratio;
};
Figures compare(const std::function<int()> &ours, const std::function<int()> &reference, int callsPerRound,
                int rounds = 15)
{
    volatile int sink = 0;
    const auto timed = [&](const std::function<int()> &call) {
        const double start = cpuNs();
        for (int i = 0; i < callsPerRound; ++i)
            sink = sink + call();
        return (cpuNs() - start) / callsPerRound;
    };
    timed(ours); // warm-up
    timed(reference);
    std::vector<double> o, r, ratio;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2) {
            b = timed(reference);
            a = timed(ours);
        } else {
            a = timed(ours);
            b = timed(reference);
        }
        o.push_back(a);
        r.push_back(b);
        ratio.push_back(a / b);
    }
    return {median(o), median(r), median(ratio)};
}

void report(const char *what, const Figures &f)
{
    std::printf("  %-12s ours %8.1f us   libcue %8.1f us   ours/libcue %.2f (aim <= 0.3)\n", what, f.ours / 1000,
                f.reference / 1000, f.ratio);
}

// Both readers over one sheet, from a file and from memory. Returns false when they do not
// see the same tracks.
bool measure(const char *label, const QByteArray &bytes, const QString &path)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    const QByteArray nativePath = QFile::encodeName(path);

    // Both readers must see the same sheet before their times mean anything.
    const TCUEFileInfo check(path);
    Cd *cd = cue_parse_string(bytes.constData());
    const int libcueTracks = cd ? cd_get_ntrack(cd) : -1;
    cd_delete(cd);
    if (check.Tracks.count() != 99 || libcueTracks != 99) {
        std::fprintf(stderr, "track counts differ: ours %d, libcue %d\n", check.Tracks.count(), libcueTracks);
        return false;
    }
    std::printf("%s sheet: 99 tracks, %lld bytes\n", label, static_cast<long long>(bytes.size()));

    constexpr int kCalls = 500;
    report("from file", compare([&] { return TCUEFileInfo(path).Tracks.count(); },
                                [&] {
                                    FILE *fp = std::fopen(nativePath.constData(), "r");
                                    if (!fp)
                                        return 0;
                                    Cd *sheet = cue_parse_file(fp);
                                    std::fclose(fp);
                                    const int n = sheet ? cd_get_ntrack(sheet) : 0;
                                    cd_delete(sheet);
                                    return n;
                                },
                                kCalls));
    report("from memory", compare([&] { return TCUEFileInfo::loadFromBytes(bytes).Tracks.count(); },
                                  [&] {
                                      Cd *sheet = cue_parse_string(bytes.constData());
                                      const int n = sheet ? cd_get_ntrack(sheet) : 0;
                                      cd_delete(sheet);
                                      return n;
                                  },
                                  kCalls));
    return true;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::printf("processor time per sheet, 15 alternating rounds, medians\n");
    if (!measure("ASCII", makeSheet(false), dir.filePath(QStringLiteral("ascii.cue"))))
        return 1;
    if (!measure("accented UTF-8", makeSheet(true), dir.filePath(QStringLiteral("accented.cue"))))
        return 1;
    return 0;
}
