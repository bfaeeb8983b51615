// Memory across refreshes: the real main window loads a 50,000-entry catalogue from the
// stand-in device, then refreshes nine more times, and prints the resident memory after the
// first and after the tenth load, with their ratio (the first load is the reference).
// Prints figures, never fails. It starts the stand-in device on the device's fixed ports, so
// run it inside a network namespace:
//     scripts/in-netns.sh build-rel/bench/bench_refresh_memory
#include "mainwindow/UlvoGyrafoldPrincipale.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "StandInDevice.h"
#include "WindowBench.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kEntries = 50000;
constexpr int kLoads = 10;

// A device-like catalogue, about 450 bytes per entry.
QByteArray makeCatalogue()
{
    static const char *const kWords[] = {"notte", "citt\\u00e0", "amore", "perch\\u00e8", "mare",  "strada",
                                         "vento", "luce",        "tempo", "ombra",        "fuoco", "sogno"};
    auto word = [](unsigned n) { return kWords[n % std::size(kWords)]; };
    QByteArray out;
    out.reserve(24 * 1024 * 1024);
    out += '[';
    for (int i = 0; i < kEntries; ++i) {
        const unsigned u = unsigned(i) * 2654435761u;
        if (i)
            out += ',';
        QByteArray plot;
        for (int w = 0; w < 28; ++w)
            plot += QByteArray(word(u >> (w % 24))) + ' ';
        out += "{\"id\":\"" + QByteArray::number(i + 1) + "\",\"film_name\":\"Film " + word(u >> 7) + ' ' +
               QByteArray::number(i) + "\",\"position\":\"Generic.jpg\",\"director\":\"Regista " + word(u >> 3) +
               "\",\"year\":\"" + QByteArray::number(1950 + i % 70) + "\",\"genre\":\"Drammatico\",\"duration\":\"" +
               QByteArray::number(80 + i % 90) + "\",\"plot\":\"" + plot + "\",\"cast\":\"Attore " + word(u >> 5) +
               "\",\"iso\":\"film_" + QByteArray::number(i) + ".iso\",\"path\":\"\\/mnt\\/hdd\\/" +
               QByteArray::number(i) + "\",\"media_type\":2}";
    }
    out += ']';
    return out;
}

// Resident memory of this process, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    WindowBench bench(argc, argv);

    VirtualDevice sala;
    sala.catalogue = makeCatalogue();
    sala.covers[QStringLiteral("Generic.jpg")] = QByteArray(); // an empty picture: nothing to decode
    StandInDevice device({sala});
    if (!device.start()) {
        std::fprintf(stderr, "the stand-in device did not start (run inside a network namespace)\n%s\n",
                     qPrintable(device.errorOutput()));
        return 1;
    }
    std::printf("catalogue: %d entries, %.1f MB, loaded %d times (start-up, then refreshes)\n", kEntries,
                double(sala.catalogue.size()) / (1024 * 1024), kLoads);
    const double before = residentMiB();

    QElapsedTimer clock;
    clock.start();
    TForm1 form; // the first load
    const double first = residentMiB();
    std::printf("load  1: %6.1f MiB resident, %d entries, %.1f s\n", first, form.AllMoviesList.Count(),
                clock.nsecsElapsed() / 1e9);
    double last = first;
    for (int load = 2; load <= kLoads; ++load) {
        clock.restart();
        form.btnRefreshUlvoClick();
        last = residentMiB();
        std::printf("load %2d: %6.1f MiB resident, %d entries, %.1f s\n", load, last, form.AllMoviesList.Count(),
                    clock.nsecsElapsed() / 1e9);
    }
    std::printf("before the window: %.1f MiB\n", before);
    std::printf("after load 1: %.1f MiB, after load %d: %.1f MiB, ratio %.3f (aim <= 1.2)\n", first, kLoads, last,
                last / first);
#ifdef __GLIBC__
    // What the allocator keeps for reuse, as opposed to what is still in use.
    malloc_trim(0);
    std::printf("after load %d and malloc_trim: %.1f MiB\n", kLoads, residentMiB());
#endif
    if (bench.messagesShown())
        std::printf("(%d messages were shown)\n", bench.messagesShown());
    return 0;
}
