// The entry list refill (AddFilteredMovies) over 50,000 entries, with and without a title
// filter, in the real main window. Run inside a network namespace (the window probes the
// network when it is created): scripts/in-netns.sh build-rel/bench/bench_entry_list
#include "mainlogic/EntryFilter.h"
#include "mainwindow/UlvoGyrafoldPrincipale.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "WindowBench.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
template <typename F> double bestOfMs(int rounds, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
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
    TEntryFilter filter;
    filter.allDevices = true;
    const double decideAll = bestOfMs(7, [&] { (void)filterEntries(form.AllMoviesList, filter); });
    form.ui->edFiltro->setText(QString());
    const double noFilter = bestOfMs(7, refill);
    const int shownAll = form.ui->ListBox1->count();
    filter.titleFilter = QStringLiteral("mat");
    const double decideTitle = bestOfMs(7, [&] { (void)filterEntries(form.AllMoviesList, filter); });
    form.ui->edFiltro->setText(QStringLiteral("mat"));
    const double withFilter = bestOfMs(7, refill);
    const int shownTitle = form.ui->ListBox1->count();

    std::printf("entries: 50000\n");
    std::printf("AddFilteredMovies, no title filter : %7.2f ms (%d listed; filter decision alone %.2f ms)\n", noFilter,
                shownAll, decideAll);
    std::printf("AddFilteredMovies, title \"mat\"    : %7.2f ms (%d listed; filter decision alone %.2f ms)\n",
                withFilter, shownTitle, decideTitle);
    return 0;
}
