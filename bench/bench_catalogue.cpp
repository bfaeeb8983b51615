// The catalogue road on a large device: decoding, wrapping, parsing and storing a
// 50,000-entry catalogue, against references on the same bytes in the same run: RapidJSON's
// bare parse as its users write it (a fresh Document, default flags, the UTF-8 bytes) and,
// when built with simdjson, its on-demand parse reading every member, once as views and once
// into strings kept in records. Every record of the road is first checked field by field
// against RapidJSON's values. The road runs under the program's own allocator setting
// (platform::keepLargeBlocksApart). Three regimes: a fresh process's first load (each load in
// a process of its own, the body read from a file as it would arrive), memory handed back
// between runs, memory kept by the allocator and reused. Then the memory of one load and the
// entry list's filter pass over the resulting store. Prints figures, never fails.
//
// Times are processor time of the running thread. Every side is warmed first, and the sides take turns round by round,
// in reverse order every other round, so that load from other processes hits them alike; each ratio is taken within its
// round and medians are reported. Whatever a side leaves behind is released outside its timing, and the allocator
// settles before the next side starts, so no side pays for another's frees.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "mainlogic/EntryFilter.h"
#include "platform/Memory.h"
#include "platform/TextHelpers.h"

#include <rapidjson/document.h>

#if ULVO_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int kEntries = 50000;
constexpr int kWarmups = 2;
constexpr int kRounds = 15;
constexpr int kFreshRounds = 11; // pairs of fresh processes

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

// Between runs the allocator hands its free memory back to the system, as it does in a
// program that parses once and frees the document: every run then starts from the same
// state and pays the page faults for the memory it touches, whatever ran before it. (Left
// to itself, the allocator keeps or returns memory depending on what the side before left
// where; a bare parse then took 35 ms after another bare parse and 300 to 600 ms after the
// road, on this machine where a page fault costs about 20 us.)
bool g_keepMemory = false;
void settleHeap()
{
#ifdef __GLIBC__
    if (!g_keepMemory)
        malloc_trim(0);
#endif
}

// The time this thread has spent on a processor, kernel work for it (page faults) included.
// On a machine shared with other work, wall-clock time mostly measures the wait for a
// processor; this clock does not run while the thread waits.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Page faults of this thread so far: pages touched for the first time.
double pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// One side of the comparison: run() does the timed work and keeps its result until
// release(), which is not timed.
class Side {
public:
    virtual ~Side() = default;
    virtual const char *name() const = 0;
    virtual bool run() = 0; // false when the side did not read the whole catalogue
    virtual void release() {}

    double faults = 0; // of the last timed run

    double timedRun()
    {
        const double faultsBefore = pageFaults();
        const double start = cpuMs();
        const bool ok = run();
        const double ms = cpuMs() - start;
        faults = pageFaults() - faultsBefore;
        if (!ok)
            std::printf("%s: did not read the catalogue\n", name());
        release();
        settleHeap();
        return ms;
    }
};

// What a RapidJSON user writes: a fresh Document, default flags, the UTF-8 bytes.
class BareRapidJson : public Side {
public:
    explicit BareRapidJson(const QByteArray &body) : m_body(body) {}
    const char *name() const override { return "RapidJSON Document::Parse"; }
    bool run() override
    {
        m_document.emplace();
        m_document->Parse(m_body.constData(), std::size_t(m_body.size()));
        return !m_document->HasParseError() && m_document->IsArray() && m_document->Size() == kEntries;
    }
    void release() override { m_document.reset(); }

private:
    const QByteArray &m_body;
    std::optional<rapidjson::Document> m_document;
};

#if ULVO_BENCH_SIMDJSON
// simdjson's on-demand parse reading every member: each key and string unescaped, each
// number converted. The parser is reused and the bytes are padded, as its users do.
class OnDemandSimdjson : public Side {
public:
    explicit OnDemandSimdjson(const QByteArray &body) : m_json(body.constData(), std::size_t(body.size())) {}
    const char *name() const override { return "simdjson on demand, every member"; }
    bool run() override
    {
        std::size_t entries = 0;
        std::size_t characters = 0;
        simdjson::ondemand::document document = m_parser.iterate(m_json);
        for (simdjson::ondemand::object entry : document.get_array()) {
            ++entries;
            for (simdjson::ondemand::field member : entry) {
                characters += std::string_view(member.unescaped_key()).size();
                simdjson::ondemand::value value = member.value();
                if (value.type() == simdjson::ondemand::json_type::number)
                    characters += std::size_t(int64_t(value.get_int64()));
                else
                    characters += std::string_view(value.get_string()).size();
            }
        }
        m_sink = characters;
        return entries == kEntries;
    }

private:
    simdjson::padded_string m_json;
    simdjson::ondemand::parser m_parser;
    volatile std::size_t m_sink = 0;
};

// The same parse keeping what it reads, as a program that holds the catalogue would: every
// member's value (a string unescaped, a number as written) into a std::string of a record's
// twelve, the records in a vector grown as they come.
class OnDemandSimdjsonStrings : public Side {
public:
    explicit OnDemandSimdjsonStrings(const QByteArray &body) : m_json(body.constData(), std::size_t(body.size())) {}
    const char *name() const override { return "simdjson on demand, into strings"; }
    bool run() override
    {
        static constexpr std::array<std::string_view, 12> kNames = {"id",   "film_name", "position", "director",
                                                                    "year", "genre",     "duration", "plot",
                                                                    "cast", "iso",       "path",     "media_type"};
        simdjson::ondemand::document document = m_parser.iterate(m_json);
        for (simdjson::ondemand::object entry : document.get_array()) {
            Record &record = m_records.emplace_back();
            for (simdjson::ondemand::field member : entry) {
                const std::string_view key = member.unescaped_key();
                const auto at = std::find(kNames.begin(), kNames.end(), key);
                if (at == kNames.end())
                    continue;
                std::string &field = record.fields[std::size_t(at - kNames.begin())];
                simdjson::ondemand::value value = member.value();
                if (value.type() == simdjson::ondemand::json_type::number)
                    field = std::string(value.raw_json_token());
                else
                    field = std::string(std::string_view(value.get_string()));
            }
        }
        return m_records.size() == kEntries;
    }
    void release() override { m_records = {}; }

private:
    struct Record {
        std::array<std::string, 12> fields;
    };
    simdjson::padded_string m_json;
    simdjson::ondemand::parser m_parser;
    std::vector<Record> m_records;
};
#endif

// The client's road: the body's bytes read, decoded and stored as records, every entry.
class Road : public Side {
public:
    Road(const QByteArray &body, const std::shared_ptr<TUlvoServer> &device) : m_body(body), m_device(device) {}
    const char *name() const override { return "client's road, bytes to records"; }
    bool run() override
    {
        store = std::make_unique<TMovieStore>();
        parseCatalogueBody(QByteArray(m_body), m_device, *store); // a shared copy: no bytes given back
        return store->Count() == kEntries;
    }
    void release() override { store.reset(); }

    std::unique_ptr<TMovieStore> store;

private:
    const QByteArray &m_body;
    std::shared_ptr<TUlvoServer> m_device;
};

// The machine's load average (1, 5 and 15 minutes), printed beside the figures: on a shared
// machine they move with it.
void printLoad(const char *when)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (file.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s\n", when, file.readLine().split(' ').mid(0, 3).join(' ').constData());
}

// "a to b" of sorted values: the spread of a median.
void printSpread(std::vector<double> values, const char *format)
{
    std::sort(values.begin(), values.end());
    std::printf(format, median(values), values.front(), values.back());
}

// Alternating rounds; the first side is the reference every ratio is taken to.
void compare(const std::vector<Side *> &sides)
{
    for (int warm = 0; warm < kWarmups; ++warm)
        for (Side *side : sides)
            side->timedRun();
    const std::size_t n = sides.size();
    std::vector<std::vector<double>> times(n), ratios(n), pageFaultCounts(n);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> t(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = round % 2 ? n - 1 - k : k;
            t[i] = sides[i]->timedRun();
            pageFaultCounts[i].push_back(sides[i]->faults);
        }
        for (std::size_t i = 0; i < n; ++i) {
            times[i].push_back(t[i]);
            ratios[i].push_back(t[i] / t[0]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> sorted = times[i];
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-34s %7.2f ms (quartiles %.2f to %.2f), %6.0f page faults", sides[i]->name(), median(times[i]),
                    sorted[sorted.size() / 4], sorted[sorted.size() * 3 / 4], median(pageFaultCounts[i]));
        if (i > 0)
            printSpread(ratios[i], "  ratio %.2f (%.2f to %.2f)");
        std::printf("\n");
    }
    // The road is the last side: its ratio to each simdjson side.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        std::vector<double> r;
        for (int round = 0; round < kRounds; ++round)
            r.push_back(times[n - 1][round] / times[i][round]);
        std::printf("  road / %-27s", sides[i]->name());
        printSpread(r, " %.2f (%.2f to %.2f)\n");
    }
}

#ifdef Q_OS_LINUX
// A line "<key>: <n> kB" of /proc/self/status, in bytes.
double statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() * 1024;
    }
    return -1;
}
#endif

// Every record of the road against RapidJSON's values, field by field: the figures are
// only worth something if the road reads what the reference reads.
bool sameRecords(const QByteArray &body, const TMovieStore &store)
{
    rapidjson::Document document;
    document.Parse(body.constData(), std::size_t(body.size()));
    if (document.HasParseError() || !document.IsArray() || int(document.Size()) != store.Count())
        return false;
    static const char *const kNames[] = {"id",       "film_name", "position", "director", "year", "genre",
                                         "duration", "plot",      "cast",     "iso",      "path"};
    for (int i = 0; i < store.Count(); ++i) {
        const rapidjson::Value &element = document[rapidjson::SizeType(i)];
        const TMovieInfo &entry = *store.Objects(i);
        const QString fields[] = {entry.MovieID,   entry.MovieTitle, entry.ImageName,     entry.MovieDirector,
                                  entry.MovieYear, entry.MovieGenre, entry.MovieDuration, entry.MoviePlot,
                                  entry.MovieCast, entry.MovieFile,  entry.MoviePath};
        for (std::size_t k = 0; k < std::size(kNames); ++k) {
            const rapidjson::Value &value = element[kNames[k]];
            const QString expected =
                value.IsString() ? QString::fromUtf8(value.GetString(), value.GetStringLength()) : jsonValueText(value);
            if (fields[k] != expected)
                return false;
        }
        if (store.Strings(i) != entry.MovieTitle ||
            entry.MediaType != platform::strToIntDef(jsonValueText(element["media_type"]), 0))
            return false;
    }
    return true;
}

// A fresh process's first load, in this program started again: "--first-load <side> <file>".
// The process sets the program's allocator setting, reads the body from the file as it would
// arrive, and loads it once: the road as the client runs it (the body handed over and its
// pages given back as it is decoded), or RapidJSON's bare parse. Prints "ms faults peak kept":
// processor time and page faults of the load, the resident memory's peak over the process
// before the body arrived, and what stays resident once the body is gone (the records).
int firstLoad(const char *side, const char *file)
{
    platform::keepLargeBlocksApart();
    const bool road = std::strcmp(side, "road") == 0;
    double residentBefore = -1;
#ifdef Q_OS_LINUX
    residentBefore = statusBytes("VmRSS");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // restarts the peak count
    clear.close();
#endif
    QFile input(QString::fromLocal8Bit(file));
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    QByteArray body = input.readAll();
    input.close();
    const double faultsBefore = pageFaults();
    const double start = cpuMs();
    TMovieStore store;
    std::optional<rapidjson::Document> document;
    bool ok;
    if (road) {
        const auto device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
        parseCatalogueBody(std::move(body), device, store);
        ok = store.Count() == kEntries;
    } else {
        document.emplace();
        document->Parse(body.constData(), std::size_t(body.size()));
        ok = !document->HasParseError() && document->IsArray() && document->Size() == kEntries;
    }
    const double ms = cpuMs() - start;
    const double faults = pageFaults() - faultsBefore;
    double peak = -1;
    double kept = -1;
#ifdef Q_OS_LINUX
    peak = statusBytes("VmHWM") - residentBefore;
    body = QByteArray();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    kept = statusBytes("VmRSS") - residentBefore;
#endif
    std::printf("%d %.3f %.0f %.0f %.0f\n", ok ? 1 : 0, ms, faults, peak, kept);
    return 0;
}

// A fresh process's first load of each side, the sides taking turns (order swapped every
// other round); ratios within each round.
void compareFirstLoads(const QByteArray &body, const char *self)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("catalogue.json"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size())
        return;
    out.close();
    struct Figures {
        std::vector<double> ms, faults, peak, kept;
    };
    const char *const sides[2] = {"rapidjson", "road"};
    Figures figures[2];
    std::vector<double> ratios;
    bool allRead = true;
    for (int round = 0; round < kFreshRounds; ++round) {
        double ms[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int i = round % 2 ? 1 - k : k;
            QProcess child;
            child.start(QString::fromLocal8Bit(self),
                        {QStringLiteral("--first-load"), QString::fromLatin1(sides[i]), file});
            child.waitForFinished(-1);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            if (fields.size() != 5 || fields[0] != "1") {
                allRead = false;
                continue;
            }
            ms[i] = fields[1].toDouble();
            figures[i].ms.push_back(ms[i]);
            figures[i].faults.push_back(fields[2].toDouble());
            figures[i].peak.push_back(fields[3].toDouble());
            figures[i].kept.push_back(fields[4].toDouble());
        }
        if (ms[0] > 0 && ms[1] > 0)
            ratios.push_back(ms[1] / ms[0]);
    }
    if (!allRead || ratios.empty()) {
        std::printf("  a load in a fresh process failed\n");
        return;
    }
    const double bytes = double(body.size());
    std::printf("  RapidJSON Document::Parse          %7.2f ms, %6.0f page faults, peak %.2fx the body\n",
                median(figures[0].ms), median(figures[0].faults), median(figures[0].peak) / bytes);
    std::printf("  client's road, bytes to records    %7.2f ms, %6.0f page faults, peak %.2fx the body, kept %.2fx",
                median(figures[1].ms), median(figures[1].faults), median(figures[1].peak) / bytes,
                median(figures[1].kept) / bytes);
    printSpread(ratios, "  ratio %.2f (%.2f to %.2f)\n");
    std::printf("  (peak: resident memory over the process before the body arrived, the body included; kept: "
                "resident once the body is gone)\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--first-load") == 0)
        return firstLoad(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        // The catalogue into a file, for "--first-load" under a profiler.
        QFile out(QString::fromLocal8Bit(argv[2]));
        const QByteArray body = makeCatalogue();
        return out.open(QIODevice::WriteOnly) && out.write(body) == body.size() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--road-only") == 0) {
        // The road alone, with memory kept and reused, so many times: for a profiler.
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
        const QByteArray body = makeCatalogue();
        Road road(body, std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3));
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            road.run();
            road.release();
        }
        return 0;
    }
    // The program's allocator setting, for every side (the regime of memory kept and reused
    // below raises it for all of them alike).
    platform::keepLargeBlocksApart();
    QCoreApplication app(argc, argv);

    printLoad("at the start");
    const QByteArray body = makeCatalogue();
    std::printf("catalogue: %d entries, %.1f MB; %d warm-up and %d alternating rounds, medians (spread: lowest to "
                "highest)\n",
                kEntries, double(body.size()) / 1e6, kWarmups, kRounds);

    const auto device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    BareRapidJson bare(body);
    Road road(body, device);
    std::vector<Side *> sides = {&bare};
#if ULVO_BENCH_SIMDJSON
    OnDemandSimdjson simd(body);
    OnDemandSimdjsonStrings simdStrings(body);
    sides.push_back(&simd);
    sides.push_back(&simdStrings);
#else
    std::printf("(built without simdjson: its reference is left out)\n");
#endif
    sides.push_back(&road);

    road.run();
    const bool same = sameRecords(body, *road.store);
    road.release();
    std::printf("records checked field by field against RapidJSON's values: %s\n", same ? "the same" : "DIFFERENT");

    // The text's road (which the client takes for a catalogue of another kind), step by step.
    {
        std::vector<double> decode, wrap, parse;
        for (int round = 0; round < kRounds; ++round) {
            double start = cpuMs();
            QString decoded = decodeCatalogueBody(body);
            decode.push_back(cpuMs() - start);
            start = cpuMs();
            QString wrapped = wrapCatalogue(std::move(decoded));
            wrap.push_back(cpuMs() - start);
            road.store = std::make_unique<TMovieStore>();
            start = cpuMs();
            parseCatalogue(std::move(wrapped), device, *road.store);
            parse.push_back(cpuMs() - start);
            road.release();
            settleHeap();
        }
        std::printf("the text's road by step: decode body %.2f ms, wrap in place %.2f ms, parse + store %.2f ms\n",
                    median(decode), median(wrap), median(parse));
    }

    std::printf("processor time, a fresh process's first load, %d rounds (ratio to RapidJSON; aim <= 0.8; "
                "peak aim <= 3x):\n",
                kFreshRounds);
    compareFirstLoads(body, argv[0]);
    std::printf("processor time, memory handed back between runs (ratio to RapidJSON, aim <= 0.8):\n");
    compare(sides);
#ifdef __GLIBC__
    // The same with every block kept by the allocator and reused: no page faults once warm,
    // the parsing work alone.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    g_keepMemory = true;
    std::printf("processor time, memory kept by the allocator and reused (road / simdjson into strings: aim <= "
                "1.2):\n");
    compare(sides);
#endif

    printLoad("after the timed rounds");
    road.run();
    TEntryFilter filter;
    filter.selectedDevice = device.get();
    const auto timeFilter = [&](const char *what) {
        std::vector<double> times;
        std::size_t shown = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double start = cpuMs();
            shown = filterEntries(*road.store, filter).size();
            times.push_back(cpuMs() - start);
        }
        std::printf("filterEntries over %d entries, %-26s %6.2f ms (%zu shown; aim <= 20 ms)\n", road.store->Count(),
                    what, median(times), shown);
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
