// The catalogue road on a large device: decoding, wrapping, parsing and storing a
// 50,000-entry catalogue, against RapidJSON's bare parse of the same bytes in the same run,
// and the entry list's filter pass over the resulting store. Prints figures, never fails.
//
// The two parses alternate round by round and the ratio is taken per round, so that load
// from other processes hits both alike; medians are reported.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "mainlogic/EntryFilter.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kEntries = 50000;
constexpr int kRounds = 15;

// A device-like catalogue: 7-bit ASCII, with letters outside ASCII and '/' escaped as the
// device writes them, members in the device's order, about 400 bytes per entry.
QByteArray makeCatalogue()
{
    static const char *const kWords[] = {"notte",  "citt\\u00e0", "amore", "perch\\u00e8", "mare",
                                         "strada", "vento",       "luce",  "tempo",        "ombra",
                                         "fuoco",  "caf\\u00e8",  "sogno"};
    static const char *const kTitleWords[] = {"MATRIX", "Matador", "La Strada", "Notte", "Il Mare", "Vento", "Luce"};
    auto word = [](unsigned n) { return kWords[n % std::size(kWords)]; };
    QByteArray out;
    out.reserve(22 * 1024 * 1024);
    out += '[';
    for (int i = 0; i < kEntries; ++i) {
        const unsigned u = unsigned(i) * 2654435761u;
        if (i)
            out += ',';
        QByteArray plot;
        for (int w = 0; w < 28; ++w)
            plot += QByteArray(word(u >> (w % 24))) + (w % 9 == 8 ? ". " : " ");
        out += "{\"id\":\"" + QByteArray::number(i + 1) + "\",\"film_name\":\"" +
               kTitleWords[u % std::size(kTitleWords)] + ' ' + word(u >> 7) + ' ' + QByteArray::number(i) +
               "\",\"position\":\"" + (i % 5 ? "cover_" + QByteArray::number(i) + ".jpg" : QByteArray("Generic.jpg")) +
               "\",\"director\":\"Regista " + word(u >> 3) + "\",\"year\":\"" + QByteArray::number(1950 + i % 70) +
               "\",\"genre\":\"Drammatico\",\"duration\":\"" + QByteArray::number(80 + i % 90) + "\",\"plot\":\"" +
               plot + "\",\"cast\":\"Attore " + word(u >> 5) + ", Attrice " + word(u >> 11) + "\",\"iso\":\"film_" +
               QByteArray::number(i) + ".iso\",\"path\":\"\\/mnt\\/hdd\\/film\\/" + QByteArray::number(i) +
               "\",\"media_type\":" + QByteArray::number(i % 7 == 0 ? 4 : 2) + "}";
    }
    out += ']';
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double bare;
    double ours;
    double ratio;
};

// Alternating rounds of the bare parse and of decode + wrap + parse + store. Each side's
// memory is released between rounds, outside the timing.
Figures compare(const QByteArray &body, const std::shared_ptr<TUlvoServer> &device,
                std::unique_ptr<TMovieStore> &keptStore)
{
    std::vector<double> bare, ours, ratios;
    for (int round = 0; round < kRounds; ++round) {
        std::optional<rapidjson::Document> document;
        document.emplace();
        const double b = timeMs([&] { document->Parse(body.constData(), std::size_t(body.size())); });
        if (document->HasParseError() || document->Size() != kEntries)
            std::printf("bare parse failed\n");
        document.reset();

        keptStore.reset();
        auto store = std::make_unique<TMovieStore>();
        const double o = timeMs([&] { parseCatalogue(wrapCatalogue(decodeCatalogueBody(body)), device, *store); });
        if (store->Count() != kEntries)
            std::printf("unexpected entry count %d\n", store->Count());
        keptStore = std::move(store);

        bare.push_back(b);
        ours.push_back(o);
        ratios.push_back(o / b);
    }
    return {median(bare), median(ours), median(ratios)};
}

} // namespace

int main()
{
#ifdef __GLIBC__
    // Rounds free hundreds of thousands of small strings between timings; without fast
    // bins the allocator settles them as they are freed instead of inside the next timed
    // round.
    mallopt(M_MXFAST, 0);
#endif
    const QByteArray body = makeCatalogue();
    std::printf("catalogue: %d entries, %.1f MB, %d alternating rounds, medians\n", kEntries,
                double(body.size()) / (1024 * 1024), kRounds);

    const auto device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    std::unique_ptr<TMovieStore> store;

    // Where the time goes, step by step.
    std::vector<double> decode, wrap, parse;
    for (int round = 0; round < kRounds; ++round) {
        QString decoded, wrapped;
        decode.push_back(timeMs([&] { decoded = decodeCatalogueBody(body); }));
        wrap.push_back(timeMs([&] { wrapped = wrapCatalogue(std::move(decoded)); }));
        store.reset();
        store = std::make_unique<TMovieStore>();
        parse.push_back(timeMs([&] { parseCatalogue(std::move(wrapped), device, *store); }));
    }
    std::printf("  decode body %.2f ms, wrap in place %.2f ms, parse + store %.2f ms\n", median(decode), median(wrap),
                median(parse));

    const Figures plain = compare(body, device, store);
    std::printf("RapidJSON bare parse (Document::Parse):   %8.2f ms\n", plain.bare);
    std::printf("decode + wrap + parse + store:            %8.2f ms\n", plain.ours);
    std::printf("ratio: %.2f (aim <= 1.5)\n", plain.ratio);

#ifdef __GLIBC__
    // The decoded text (two bytes per character) is a fresh mapping every time, and its
    // first touch costs page faults that the bare parse, whose memory comes back from the
    // heap, does not pay. Keeping large blocks on the heap shows the parse work alone.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const Figures warm = compare(body, device, store);
    std::printf("with large blocks reused from the heap: bare %.2f ms, ours %.2f ms, ratio %.2f\n", warm.bare,
                warm.ours, warm.ratio);
#endif

    TEntryFilter filter;
    filter.selectedDevice = device.get();
    const auto timeFilter = [&](const char *what) {
        std::vector<double> times;
        std::size_t shown = 0;
        for (int round = 0; round < kRounds; ++round)
            times.push_back(timeMs([&] { shown = filterEntries(*store, filter).size(); }));
        std::printf("filterEntries over %d entries, %-26s %6.2f ms (%zu shown; aim <= 20 ms)\n", store->Count(), what,
                    median(times), shown);
    };
    timeFilter("no title filter:");
    filter.titleFilter = QStringLiteral("mat");
    timeFilter("title filter \"mat\":");
    filter.titleFilter = QStringLiteral("strada citt\u00e0 1");
    timeFilter("title filter of 14 chars:");
    filter.noCoverOnly = true;
    filter.allDevices = true;
    filter.titleFilter = QStringLiteral("a");
    timeFilter("all four tests:");
    return 0;
}
