// Reads one generated 99-track CUE sheet many times with our reader and with libcue,
// from a file and from memory, and prints the time per sheet and the ratio. Fastest
// of several rounds counts, to keep scheduler noise out; the figures never fail a build.
#include "cuesheet/CUEFileInfo.h"

#include <libcue.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

QByteArray makeSheet()
{
    QByteArray sheet = "REM GENRE \"Progressive Rock\"\r\nREM DATE 1999\r\nPERFORMER \"The Long Band Name\"\r\n"
                       "TITLE \"A Rather Long Album Title, Live\"\r\n";
    for (int t = 1; t <= 99; ++t) {
        const QByteArray n = QByteArray::number(t).rightJustified(2, '0');
        sheet += "FILE \"" + n + " - Track number " + n + ".wav\" WAVE\r\n";
        sheet += "  TRACK " + n + " AUDIO\r\n";
        sheet += "    TITLE \"Song title number " + n + " (extended version)\"\r\n";
        sheet += "    PERFORMER \"The Long Band Name feat. Guest " + n + "\"\r\n";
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

// Nanoseconds per call: the fastest of several rounds of many calls.
double nsPerCall(const std::function<int()> &call, int callsPerRound, int rounds = 7)
{
    double best = 1e300;
    volatile int sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < callsPerRound; ++i)
            sink = sink + call();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / callsPerRound);
    }
    return best;
}

void report(const char *what, double ours, double reference)
{
    std::printf("%-12s ours %8.1f us   libcue %8.1f us   ours/libcue %.2f\n", what, ours / 1000, reference / 1000,
                ours / reference);
}

} // namespace

int main()
{
    const QByteArray bytes = makeSheet();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.cue"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    const QByteArray nativePath = QFile::encodeName(path);

    // Both readers must see the same sheet before their times mean anything.
    const TCUEFileInfo check(path);
    Cd *cd = cue_parse_string(bytes.constData());
    const int libcueTracks = cd ? cd_get_ntrack(cd) : -1;
    cd_delete(cd);
    if (check.Tracks.count() != 99 || libcueTracks != 99) {
        std::fprintf(stderr, "track counts differ: ours %d, libcue %d\n", check.Tracks.count(), libcueTracks);
        return 1;
    }
    std::printf("sheet: 99 tracks, %lld bytes\n", static_cast<long long>(bytes.size()));

    constexpr int kCalls = 2000;
    const double oursFile = nsPerCall([&] { return TCUEFileInfo(path).Tracks.count(); }, kCalls);
    const double cueFile = nsPerCall(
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
        kCalls);
    const double oursMemory = nsPerCall([&] { return TCUEFileInfo::loadFromBytes(bytes).Tracks.count(); }, kCalls);
    const double cueMemory = nsPerCall(
        [&] {
            Cd *sheet = cue_parse_string(bytes.constData());
            const int n = sheet ? cd_get_ntrack(sheet) : 0;
            cd_delete(sheet);
            return n;
        },
        kCalls);

    report("from file", oursFile, cueFile);
    report("from memory", oursMemory, cueMemory);
    return 0;
}
