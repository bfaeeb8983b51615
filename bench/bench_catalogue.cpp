// Catalogue download path on a large device: decoding, wrapping, parsing and storing a
// 50,000-entry catalogue, against RapidJSON's bare parse of the same bytes in the same run,
// and the entry list's filter pass over the resulting store. Prints figures, never fails.
#include "mainwindow/CatalogueParser.h"
#include "mainwindow/EntryFilter.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kEntries = 50000;
constexpr int kRounds = 7;

// A device-like catalogue: 7-bit ASCII, non-ASCII letters and '/' escaped as the device
// writes them, members in the device's order.
QByteArray makeCatalogue()
{
    static const char *const kWords[] = {"matrix", "notte", "citt\\u00e0", "amore", "perch\\u00e8", "mare", "strada",
                                         "vento", "luce", "tempo", "ombra", "fuoco", "caf\\u00e8", "sogno"};
    auto word = [](unsigned n) { return kWords[n % (sizeof kWords / sizeof *kWords)]; };
    QByteArray out;
    out.reserve(24 * 1024 * 1024);
    out += '[';
    for (int i = 0; i < kEntries; ++i) {
        const unsigned u = unsigned(i) * 2654435761u;
        if (i)
            out += ',';
        QByteArray plot;
        for (int w = 0; w < 40; ++w)
            plot += QByteArray(word(u >> (w % 24)) ) + (w % 9 == 8 ? ". " : " ");
        out += "{\"id\":\"" + QByteArray::number(i + 1) + "\",\"film_name\":\"" + QByteArray(word(u)).replace("\\u00", "\\u00").toUpper().replace("\\U00E", "\\u00e") + ' ' +
               word(u >> 7) + ' ' + QByteArray::number(i) + "\",\"position\":\"" +
               (i % 5 ? "cover_" + QByteArray::number(i) + ".jpg" : QByteArray("Generic.jpg")) +
               "\",\"director\":\"Regista " + word(u >> 3) + "\",\"year\":\"" + QByteArray::number(1950 + i % 70) +
               "\",\"genre\":\"Drammatico\",\"duration\":\"" + QByteArray::number(80 + i % 90) + "\",\"plot\":\"" +
               plot + "\",\"cast\":\"Attore " + word(u >> 5) + ", Attrice " + word(u >> 11) +
               "\",\"iso\":\"film_" + QByteArray::number(i) + ".iso\",\"path\":\"\\/mnt\\/hdd\\/film\\/" +
               QByteArray::number(i) + "\",\"media_type\":" + QByteArray::number(i % 7 == 0 ? 4 : 2) + "}";
    }
    out += ']';
    return out;
}

// Best of kRounds, in milliseconds. setup runs untimed before each round.
double bestMs(const std::function<void()> &work, const std::function<void()> &setup = {})
{
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main()
{
    const QByteArray body = makeCatalogue();
    std::printf("catalogue: %d entries, %.1f MB\n", kEntries, double(body.size()) / (1024 * 1024));

    std::size_t sink = 0;
    const double bare = bestMs([&] {
        rapidjson::Document document;
        document.Parse(body.constData(), std::size_t(body.size()));
        sink += document.HasParseError() ? 0 : document.Size();
    });
    const double bareFlags = bestMs([&] {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(
            body.constData(), std::size_t(body.size()));
        sink += document.HasParseError() ? 0 : document.Size();
    });

    TUlvoServer device("192.168.1.20", "A7", "Sala", 3);
    std::unique_ptr<RecordArena<TMovieInfo>> arena;
    std::unique_ptr<TMovieStore> store;
    auto fresh = [&] {
        store.reset();
        arena.reset();
        arena = std::make_unique<RecordArena<TMovieInfo>>();
        store = std::make_unique<TMovieStore>();
    };
    QString decoded;
    QString wrapped;
    const double decode = bestMs([&] { decoded = decodeCatalogueBody(body); });
    const double wrap = bestMs([&] { wrapped = wrapCatalogue(decoded); });
    const double parse = bestMs([&] { parseCatalogue(wrapped, &device, *arena, *store); }, fresh);
    const double whole = bestMs(
        [&] { parseCatalogue(wrapCatalogue(decodeCatalogueBody(body)), &device, *arena, *store); }, fresh);
    if (store->Count() != kEntries)
        std::printf("unexpected entry count %d\n", store->Count());

    std::printf("RapidJSON bare parse (Document::Parse, default flags): %8.2f ms\n", bare);
    std::printf("RapidJSON bare parse (full precision + validation):     %8.2f ms\n", bareFlags);
    std::printf("decode body:                                             %8.2f ms\n", decode);
    std::printf("wrap:                                                    %8.2f ms\n", wrap);
    std::printf("parse + store:                                           %8.2f ms\n", parse);
    std::printf("decode + wrap + parse + store:                           %8.2f ms\n", whole);
    std::printf("ratio to bare parse (default flags): %.2f   (aim <= 1.5)\n", whole / bare);
    std::printf("ratio to bare parse (same checks):   %.2f\n", whole / bareFlags);

    TEntryFilter filter;
    filter.selectedDevice = &device;
    const auto timeFilter = [&](const char *what) {
        std::size_t shown = 0;
        const double ms = bestMs([&] { shown = filterEntries(*store, filter).size(); });
        std::printf("filterEntries over %d entries, %-24s %6.2f ms (%zu shown; aim <= 20 ms)\n", store->Count(), what,
                    ms, shown);
    };
    timeFilter("no title filter:");
    filter.titleFilter = QStringLiteral("mat");
    timeFilter("title filter \"mat\":");
    filter.titleFilter = QStringLiteral("perch\u00e8 notte 1");
    timeFilter("title filter, 14 chars:");
    filter.noCoverOnly = true;
    filter.allDevices = true;
    filter.titleFilter = QStringLiteral("a");
    timeFilter("all four tests:");
    return sink == 0 ? 1 : 0;
}
