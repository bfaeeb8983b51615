// The catalogue road on a large device: decoding, wrapping, parsing and storing a
// 50,000-entry catalogue, against two references on the same bytes in the same run:
// RapidJSON's bare parse as its users write it (a fresh Document, default flags, the UTF-8
// bytes) and, when built with simdjson, its on-demand parse reading every member. Then the
// peak memory of one load and the entry list's filter pass over the resulting store.
// Prints figures, never fails.
//
// Times are processor time of the running thread. Every side is warmed first, and the sides take turns round by round,
// in reverse order every other round, so that load from other processes hits them alike; each ratio is taken within its
// round and medians are reported. Whatever a side leaves behind is released outside its timing, and the allocator
// settles before the next side starts, so no side pays for another's frees.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "mainlogic/EntryFilter.h"

#include <rapidjson/document.h>

#if ULVO_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <memory>
#include <optional>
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
#endif

// The client's road: body decoding, wrapping, parsing and storing every entry.
class Road : public Side {
public:
    Road(const QByteArray &body, const std::shared_ptr<TUlvoServer> &device) : m_body(body), m_device(device) {}
    const char *name() const override { return "decode + wrap + parse + store"; }
    bool run() override
    {
        store = std::make_unique<TMovieStore>();
        parseCatalogue(wrapCatalogue(decodeCatalogueBody(m_body)), m_device, *store);
        return store->Count() == kEntries;
    }
    void release() override
    {
        store.reset();
    }

    std::unique_ptr<TMovieStore> store;

private:
    const QByteArray &m_body;
    std::shared_ptr<TUlvoServer> m_device;
};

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
            std::printf("  ratio %.2f", median(ratios[i]));
        std::printf("\n");
    }
    if (n == 3)
        std::printf("  road / simdjson: %.2f\n", median([&] {
                        std::vector<double> r;
                        for (int round = 0; round < kRounds; ++round)
                            r.push_back(times[2][round] / times[1][round]);
                        return r;
                    }()));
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

// Bytes the allocator holds for the program, mapped blocks included.
double heapInUse()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

// One load in a fresh child process, as a client's first refresh: how far resident memory
// rises above what the process held before (the body included), and what the allocator
// still holds for the kept records afterwards.
void measureMemory(Side &side, double bodyBytes, bool keptToo)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        settleHeap();
        const double residentBefore = statusBytes("VmRSS");
        const double heapBefore = heapInUse();
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // restarts the peak count
        clear.close();
        side.run();
        const double peak = statusBytes("VmHWM") - residentBefore;
        std::printf("  %-34s peak %6.1f MB over the process before it (%.2fx the body)", side.name(), peak / 1e6,
                    peak / bodyBytes);
        if (keptToo) {
            const double kept = heapInUse() - heapBefore;
            std::printf(", kept %.1f MB (%.2fx)", kept / 1e6, kept / bodyBytes);
        }
        std::printf("\n");
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}
#endif

} // namespace

int main()
{
    const QByteArray body = makeCatalogue();
    std::printf("catalogue: %d entries, %.1f MB; %d warm-up and %d alternating rounds, medians\n", kEntries,
                double(body.size()) / 1e6, kWarmups, kRounds);

    const auto device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    BareRapidJson bare(body);
    Road road(body, device);
    std::vector<Side *> sides = {&bare};
#if ULVO_BENCH_SIMDJSON
    OnDemandSimdjson simd(body);
    sides.push_back(&simd);
#else
    std::printf("(built without simdjson: its reference is left out)\n");
#endif
    sides.push_back(&road);

    // Where the road's time goes, step by step.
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
        std::printf("road by step: decode body %.2f ms, wrap in place %.2f ms, parse + store %.2f ms\n", median(decode),
                    median(wrap), median(parse));
    }

    std::printf("processor time, memory handed back between runs (ratio to RapidJSON, aim <= 1.0):\n");
    compare(sides);
#ifdef Q_OS_LINUX
    std::printf("memory of one load (body %.1f MB; aims: peak <= 4x, kept <= 2.5x):\n", double(body.size()) / 1e6);
    measureMemory(road, double(body.size()), true);
    measureMemory(bare, double(body.size()), false);
#endif
#ifdef __GLIBC__
    // The same with every block kept by the allocator and reused: no page faults once warm,
    // the parsing work alone.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    g_keepMemory = true;
    std::printf("processor time, memory kept by the allocator and reused:\n");
    compare(sides);
#endif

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
