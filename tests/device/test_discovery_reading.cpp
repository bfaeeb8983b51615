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

// Answers queued at the given times (ms after the probe) from the given senders, read as
// the main window reads them; returns the senders whose answers used a read, in order.
QStringList takenFrom(const QList<std::pair<qint64, QString>> &arrivals)
{
    qint64 now = 0;
    DiscoveryReading phase(now);
    QStringList taken;
    qsizetype next = 0;
    while (!phase.over(now)) {
        const int wait = phase.waitMs(now);
        if (next < arrivals.size() && arrivals[next].first <= now + wait) {
            now = std::max(now, arrivals[next].first);
            const QString sender = arrivals[next++].second;
            if (!phase.firstAnswerFrom(sender))
                continue;
            phase.readUsed();
            taken << sender;
        } else {
            now += wait;
            phase.readUsed();
        }
    }
    return taken;
}

QList<std::pair<qint64, QString>> crowd(qint64 at, const QString &sender, int count)
{
    return QList<std::pair<qint64, QString>>(count, {at, sender});
}

TEST(DiscoveryReading, ASendersAnswersAfterItsFirstUseNoRead)
{
    const QString host = QStringLiteral("10.77.0.3");
    QList<std::pair<qint64, QString>> fifteen;
    QStringList fifteenSenders;
    for (int i = 1; i <= 15; ++i) {
        const QString sender = QStringLiteral("10.77.0.%1").arg(10 + i);
        fifteen << std::pair{qint64(i), sender} << std::pair{qint64(i), sender};
        fifteenSenders << sender;
    }
    QList<std::pair<qint64, QString>> fourteenBehindACrowd = crowd(0, host, 40);
    QStringList fourteenSenders{host};
    for (int i = 1; i <= 14; ++i) {
        const QString sender = QStringLiteral("10.77.0.%1").arg(10 + i);
        fourteenBehindACrowd << std::pair{qint64(30 + i), sender};
        fourteenSenders << sender;
    }
    const struct {
        const char *what;
        QList<std::pair<qint64, QString>> arrivals;
        QStringList taken;
    } cases[] = {
        {"a crowd of forty, then the device",
         crowd(0, host, 40) << std::pair{qint64(30), QStringLiteral("10.77.0.2")},
         {host, QStringLiteral("10.77.0.2")}},
        {"the crowd again late in the phase", crowd(0, host, 40) + crowd(1400, host, 40), {host}},
        {"leftovers of the last phase first, then this probe's crowd and the device",
         crowd(0, host, 20) + crowd(5, host, 40) << std::pair{qint64(35), QStringLiteral("10.77.0.2")},
         {host, QStringLiteral("10.77.0.2")}},
        {"fifteen devices that answer twice", fifteen, fifteenSenders},
        {"fourteen devices behind a crowd", fourteenBehindACrowd, fourteenSenders},
    };
    for (const auto &c : cases)
        EXPECT_EQ(takenFrom(c.arrivals), c.taken) << c.what;
}

TEST(DiscoveryReading, EveryPhaseHearsEachSenderAfresh)
{
    const QString host = QStringLiteral("10.77.0.3");
    DiscoveryReading first(0);
    EXPECT_TRUE(first.firstAnswerFrom(host));
    EXPECT_FALSE(first.firstAnswerFrom(host));
    EXPECT_TRUE(first.firstAnswerFrom(QStringLiteral("10.77.0.30")));
    DiscoveryReading next(2000);
    EXPECT_TRUE(next.firstAnswerFrom(host));
}

} // namespace
