// The reading phase after a probe: what counts as an answer, and when the phase ends.
#include "device/DiscoveryReading.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <functional>

namespace {

TEST(IsDiscoveryAnswer, OnlyTheExactTagAtTheVeryStart)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"ULVOSYSTEM;A7;3;Sala", true},
        {"ULVOSYSTEM", true},
        {"ULVOSYSTEMX;A7;3;Sala", true},
        {"ULVOSYSTEM;;1;Vuoto", true}, // an answer, though it lists nothing
        {"ulvosystem;A7;3;Sala", false},
        {" ULVOSYSTEM;A7;3;Sala", false},
        {"ULVOSYSTE", false},
        {"", false},
        {QByteArray("\0ULVOSYSTEM", 11), false},
        {QByteArray(8192, '\xFF'), false},
        {"TOC-TOC", false},
    };
    for (const auto &[datagram, answer] : cases)
        EXPECT_EQ(isDiscoveryAnswer(datagram), answer) << datagram.left(40).toStdString();
}

// Drives a phase as the main window does, on a made-up clock: next(now, wait) says what
// the wait brought ('-' nothing, 'j' junk, 'a' an answer) and how long it took; an answer
// costs handleMs of handling. Returns when the phase ended, and counts what it took.
struct PhaseRun {
    qint64 endedMs = 0;
    int answers = 0;
    int junk = 0;
};

PhaseRun drive(const std::function<std::pair<char, int>(qint64 now, int wait)> &next, int handleMs = 0)
{
    PhaseRun run;
    qint64 now = 1000; // any start
    DiscoveryReading phase(now);
    for (int guard = 0; guard < 1000000 && !phase.over(now); ++guard) {
        const int wait = phase.waitMs(now);
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, DiscoveryReading::kReadMs);
        const auto [what, took] = next(now, wait);
        EXPECT_LE(took, wait) << "a wait never lasts longer than it was allowed";
        now += took;
        if (what == '-') {
            phase.readUsed();
        } else if (what == 'a') {
            phase.readUsed();
            ++run.answers;
            now += handleMs;
            phase.setAside(handleMs);
        } else {
            ++run.junk;
        }
    }
    run.endedMs = now - 1000;
    return run;
}

// What arrives: answers at the given times (ms after the probe; one that came during
// handling waits in the queue) and, when junkEveryMs > 0, junk that often in between.
std::function<std::pair<char, int>(qint64, int)> timeline(QList<qint64> answers, int junkEveryMs = 0)
{
    return [answers, junkEveryMs, next = 0](qint64 now, int wait) mutable {
        const qint64 t = now - 1000;
        if (next < answers.size() && answers[next] <= t + wait)
            return std::pair{'a', int(std::max<qint64>(0, answers[next++] - t))};
        if (junkEveryMs > 0 && junkEveryMs <= wait)
            return std::pair{'j', junkEveryMs};
        return std::pair{'-', wait};
    };
}

TEST(DiscoveryReading, SilenceTakesFifteenReadsOfAHundredMilliseconds)
{
    int waits = 0;
    const auto silence = timeline({});
    const PhaseRun run = drive([&](qint64 now, int wait) {
        ++waits;
        return silence(now, wait);
    });
    EXPECT_EQ(run.endedMs, 1500);
    EXPECT_EQ(waits, 15);
}

TEST(DiscoveryReading, AFloodOfJunkNeitherEndsThePhaseEarlyNorMakesItLonger)
{
    const PhaseRun flood = drive(timeline({}, 1));
    EXPECT_EQ(flood.endedMs, 1500);
    EXPECT_GT(flood.junk, 1400);

    // Thousands at once, then silence: they cost no reads.
    int burst = 5000;
    const PhaseRun once = drive([&](qint64, int wait) {
        return burst-- > 0 ? std::pair{'j', 0} : std::pair{'-', wait};
    });
    EXPECT_EQ(once.endedMs, 1500);
    EXPECT_EQ(once.junk, 5000);
}

TEST(DiscoveryReading, AnswersAmidJunkAreTakenLateOnesToo)
{
    const PhaseRun run = drive(timeline({50, 1450, 1499}, 1));
    EXPECT_EQ(run.answers, 3);
    EXPECT_EQ(run.endedMs, 1500);
}

TEST(DiscoveryReading, HandlingAnAnswerDoesNotEatTheListeningTime)
{
    // The first answer's catalogue takes 4 s; answers that came meanwhile or come after
    // are still read, as if the clock had stood still.
    const PhaseRun run = drive(timeline({10, 2000, 8500}), 4000);
    EXPECT_EQ(run.answers, 3);
    // 10 ms to the first answer; the second was queued; 4 reads of silence and 90 ms to
    // the third; then the 8 reads left; and 3 x 4 s of handling.
    EXPECT_EQ(run.endedMs, 10 + 400 + 90 + 800 + 3 * 4000);
}

TEST(DiscoveryReading, FifteenAnswersUseUpThePhase)
{
    const PhaseRun run = drive([](qint64, int) { return std::pair{'a', 0}; });
    EXPECT_EQ(run.answers, 15);
    EXPECT_EQ(run.endedMs, 0);
}

} // namespace
