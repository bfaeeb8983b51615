// The entry list refill (AddFilteredMovies) over 50,000 entries, with and without a title
// filter, in the real main window. Run inside a network namespace (the window probes the
// network when it is created): scripts/in-netns.sh build-rel/bench/bench_entry_list
#include "mainlogic/EntryFilter.h"
#include "mainwindow/UlvoGyrafoldPrincipale.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "WindowBench.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRounds = 11;

// The time this thread has spent on a processor: on a machine shared with other work,
// wall-clock time mostly measures the wait for a processor.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timings {
    std::vector<double> ms;
    void print(const char *what, int listed, const Timings &decision) const
    {
        std::vector<double> a = ms, b = decision.ms;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::printf("%s %7.2f ms (%.2f to %.2f; %d listed; filter decision alone %.2f ms, %.2f to %.2f)\n", what,
                    a[a.size() / 2], a.front(), a.back(), listed, b[b.size() / 2], b.front(), b.back());
    }
};

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);

    TForm1 form;
    // Nothing listens on port 80 here: the selection's cover request is refused at once.
    const auto device =
        std::make_shared<TUlvoServer>(QStringLiteral("127.0.0.1"), QStringLiteral("A7"), QStringLiteral("Sala"), 3);
    const char *words[] = {"Matrix", "Heat", "Alien", "Solaris", "Matador", "Ran", "Vertigo", "Brazil"};
    for (int i = 0; i < 50000; ++i) {
        const QString title = QStringLiteral("%1 %2 episodio %3").arg(QLatin1String(words[i % 8])).arg(i).arg(i % 97);
        auto entry = std::make_shared<TMovieInfo>(QString::number(i), title, QStringLiteral("Generic.jpg"), device);
        entry->MediaType = i % 5 == 0 ? 4 : 1;
        form.AllMoviesList.Add(title, std::move(entry));
    }
    form.ui->ckTuttiContenuti->blockSignals(true);
    form.ui->ckTuttiContenuti->setChecked(true);
    form.ui->ckTuttiContenuti->blockSignals(false);

    auto refill = [&] {
        try {
            form.AddFilteredMovies();
        } catch (const std::exception &) {
            // the refused cover request of the selection
        }
    };
    TEntryFilter all;
    all.allDevices = true;
    TEntryFilter title = all;
    title.titleFilter = QStringLiteral("mat");
    // The decision alone: every entry of the store through the prepared filter.
    const auto decide = [&](const TEntryFilter &filter) {
        TEntryFilterPass pass(filter);
        int passed = 0;
        for (const TMovieStore::Item &item : form.AllMoviesList.items())
            passed += pass.passes(item.string, *item.object);
        return passed;
    };
    // The four measures take turns round by round (after one warm-up round), so that load
    // from other processes hits them alike.
    Timings noFilter, noFilterWall, withFilter, decideAll, decideTitle;
    int shownAll = 0;
    int shownTitle = 0;
    volatile int sink = 0;
    for (int round = -1; round < kRounds; ++round) {
        double start = cpuMs();
        sink = sink + decide(all);
        const double tDecideAll = cpuMs() - start;
        form.ui->edFiltro->setText(QString());
        start = cpuMs();
        QElapsedTimer wall;
        wall.start();
        refill();
        const double tNoFilter = cpuMs() - start;
        const double wallNoFilter = double(wall.nsecsElapsed()) / 1e6;
        shownAll = form.ui->ListBox1->count();
        start = cpuMs();
        sink = sink + decide(title);
        const double tDecideTitle = cpuMs() - start;
        form.ui->edFiltro->setText(QStringLiteral("mat"));
        start = cpuMs();
        refill();
        const double tWithFilter = cpuMs() - start;
        shownTitle = form.ui->ListBox1->count();
        if (round < 0)
            continue;
        decideAll.ms.push_back(tDecideAll);
        noFilter.ms.push_back(tNoFilter);
        noFilterWall.ms.push_back(wallNoFilter);
        decideTitle.ms.push_back(tDecideTitle);
        withFilter.ms.push_back(tWithFilter);
    }

    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", load.readLine().split(' ').mid(0, 3).join(' ').constData());
    std::printf("entries: 50000; processor time, medians of %d alternating rounds (lowest to highest)\n", kRounds);
    noFilter.print("AddFilteredMovies, no title filter :", shownAll, decideAll);
    std::sort(noFilterWall.ms.begin(), noFilterWall.ms.end());
    std::printf("  (no title filter, wall-clock time: %.2f ms, %.2f to %.2f)\n", noFilterWall.ms[kRounds / 2],
                noFilterWall.ms.front(), noFilterWall.ms.back());
    withFilter.print("AddFilteredMovies, title \"mat\"    :", shownTitle, decideTitle);
    return 0;
}
