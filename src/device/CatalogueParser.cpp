#include "device/CatalogueParser.h"

#include "device/CatalogueDecoding.h"

#include "platform/Memory.h"
#include "platform/PlatformError.h"
#include "platform/TextHelpers.h"

#include <QLocale>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Number text

QString zeroText()
{
    return QStringLiteral("0");
}

// The runtime's general notation: 15 significant digits, trailing zeros dropped, fixed
// for 1E-4 <= |x| < 1E15, otherwise mantissa, "E", exponent without '+' or leading zeros.
QString generalFloatText(double value)
{
    if (value == 0)
        return zeroText(); // also -0
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    QString text;
    text.reserve(int(result.ptr - buffer));
    for (const char *p = buffer; p < result.ptr; ++p) {
        if (*p != 'e') {
            text.append(QLatin1Char(*p));
            continue;
        }
        text.append(QLatin1Char('E'));
        ++p;
        if (*p == '-')
            text.append(QLatin1Char('-'));
        if (*p == '-' || *p == '+')
            ++p;
        while (p + 1 < result.ptr && *p == '0')
            ++p;
        text.append(QLatin1String(p, result.ptr - p));
        break;
    }
    return text;
}

// Whether a number as written (valid JSON number syntax) is its own value text: an integer
// other than "-0", whose digits are kept however many.
template <typename Ch> bool numberIsItsText(const Ch *raw, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (raw[i] == '.' || raw[i] == 'e' || raw[i] == 'E')
            return false;
    }
    return !(length == 2 && raw[0] == '-' && raw[1] == '0');
}

// A number as RapidJSON read it (valid JSON number syntax, ASCII).
template <typename Ch> QString numberText(const Ch *raw, std::size_t length)
{
    char small[64];
    std::vector<char> large;
    char *text = small;
    if (length > sizeof small) {
        large.resize(length);
        text = large.data();
    }
    for (std::size_t i = 0; i < length; ++i)
        text[i] = char(raw[i]);
    if (numberIsItsText(raw, length))
        return QString::fromLatin1(text, qsizetype(length));
    // "-0", a fraction or an exponent. Correctly rounded, whatever the user's locale; beyond
    // the double range it gives an infinity, below it zero (and any zero reads "0").
    return generalFloatText(QLocale::c().toDouble(QLatin1String(text, qsizetype(length))));
}

// ---------------------------------------------------------------------------------------
// Catalogue reading

enum Member { Id, FilmName, Position, Director, Year, Genre, Duration, Plot, Cast, Iso, Path, MediaType, kMemberCount };
constexpr std::array<const char *, kMemberCount> kMemberNames = {"id",   "film_name", "position", "director",
                                                                 "year", "genre",     "duration", "plot",
                                                                 "cast", "iso",       "path",     "media_type"};
constexpr quint32 kAllMembers = (1u << kMemberCount) - 1;

template <typename Ch> bool sameName(const Ch *name, std::size_t length, const char *expected)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (expected[i] == 0 || Ch(uchar(expected[i])) != name[i])
            return false;
    }
    return expected[length] == 0;
}

template <typename Ch> int memberIndex(const Ch *name, std::size_t length)
{
    int candidates[3] = {-1, -1, -1};
    switch (length) {
    case 2:
        candidates[0] = Id;
        break;
    case 3:
        candidates[0] = Iso;
        break;
    case 4:
        switch (name[0]) {
        case 'y':
            candidates[0] = Year;
            break;
        case 'p':
            candidates[0] = Plot;
            candidates[1] = Path;
            break;
        case 'c':
            candidates[0] = Cast;
            break;
        default:
            return -1;
        }
        break;
    case 5:
        candidates[0] = Genre;
        break;
    case 8:
        switch (name[0]) {
        case 'p':
            candidates[0] = Position;
            break;
        case 'd':
            candidates[0] = Director;
            candidates[1] = Duration;
            break;
        default:
            return -1;
        }
        break;
    case 9:
        candidates[0] = FilmName;
        break;
    case 10:
        candidates[0] = MediaType;
        break;
    default:
        return -1;
    }
    for (int c : candidates) {
        if (c >= 0 && sameName(name, length, kMemberNames[std::size_t(c)]))
            return c;
    }
    return -1;
}

QString textOf(const char *utf8, std::size_t length)
{
    return QString::fromUtf8(utf8, qsizetype(length));
}
QString textOf(const char16_t *utf16, std::size_t length)
{
    return QString(reinterpret_cast<const QChar *>(utf16), qsizetype(length));
}

// The wrapped text is read as it is, UTF-16, so it is neither converted nor copied whole.
// RapidJSON refuses an escaped high surrogate without its low half, but hands an escaped
// low surrogate on its own ("\uDC00") to Encode, which asserts; such a text gets U+FFFD.
struct Encoding : rapidjson::UTF16<char16_t> {
    template <typename OutputStream> static void Encode(OutputStream &os, unsigned codepoint)
    {
        rapidjson::UTF16<char16_t>::Encode(os, codepoint >= 0xD800 && codepoint <= 0xDFFF ? 0xFFFD : codepoint);
    }
};
using Stream = rapidjson::GenericInsituStringStream<Encoding>;

} // namespace

// The reader takes a string's units one at a time. Most of a catalogue is plain string
// text, so here the units up to the first that ends the string or needs a look ('"', a backslash,
// or one below U+0020, the text's closing NUL among them) are passed over eight at a time,
// and copied down where an escape has shortened the string already. A load reads up to
// seven units past that unit: parseText makes sure the buffer holds them.
template <>
template <>
inline void rapidjson::GenericReader<Encoding, Encoding>::ScanCopyUnescapedString(Stream &is, Stream &os)
{
    Q_UNUSED(os); // the same stream: the text is unescaped in place
#ifdef __SSE2__
    char16_t *p = is.src_;
    char16_t *q = is.dst_;
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i control = _mm_set1_epi16(0x1F);
    for (;; p += 8, q += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                         _mm_cmpeq_epi16(_mm_subs_epu16(units, control), _mm_setzero_si128()));
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0) {
            const char16_t *const stopAt = p + __builtin_ctz(unsigned(mask)) / 2;
            if (q == p) {
                p = q = const_cast<char16_t *>(stopAt);
            } else {
                while (p != stopAt)
                    *q++ = *p++;
            }
            break;
        }
        if (q != p)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(q), units);
    }
    is.src_ = p;
    is.dst_ = q;
#else
    Q_UNUSED(is);
#endif
}

namespace {

// In place: strings are unescaped where they stand. Numbers as written, so that integers
// beyond 64 bits keep their digits (the others are converted by numberText, exactly).
// No encoding check: decodeCatalogueBody (CatalogueDecoding) makes well-formed UTF-16 of any bytes, and the
// reader's check of it would cost a tenth of the parse (a lone surrogate that another
// caller puts in stays as it is, harmless in a QString).
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// The reader recurses once per nesting level; the handler stops it here, far below what
// the stack holds and far above any catalogue's three levels. (The iterative reader needs
// no limit but costs a tenth more time on every catalogue.)
constexpr int kMaxDepth = 1000;

// The reader refuses some valid numbers as too big: an integer part of more than about 308
// digits, or an exponent that would pass 308. Every number has a text in the catalogue's
// rule all the same (an integer's digits, "INF" beyond the double range), so such a number
// is taken here: given where it starts, returns the end of the number written there and
// its text (the text is empty when no valid number stands there).
Encoding::Ch *readRefusedNumber(Encoding::Ch *p, QString &text)
{
    using Ch = Encoding::Ch;
    auto digit = [](Ch c) { return c >= '0' && c <= '9'; };
    text.clear();
    Ch *q = p;
    if (*q == '-')
        ++q;
    if (!digit(*q))
        return p;
    if (*q == '0')
        ++q;
    else
        while (digit(*q))
            ++q;
    if (*q == '.') {
        ++q;
        if (!digit(*q))
            return p;
        while (digit(*q))
            ++q;
    }
    if (*q == 'e' || *q == 'E') {
        ++q;
        if (*q == '+' || *q == '-')
            ++q;
        if (!digit(*q))
            return p;
        while (digit(*q))
            ++q;
    }
    text = numberText(p, std::size_t(q - p));
    return q;
}

// Where each member's text goes (media_type is read as an integer instead).
constexpr std::array<QString TMovieInfo::*, kMemberCount> kFields = {
    &TMovieInfo::MovieID,   &TMovieInfo::MovieTitle, &TMovieInfo::ImageName,     &TMovieInfo::MovieDirector,
    &TMovieInfo::MovieYear, &TMovieInfo::MovieGenre, &TMovieInfo::MovieDuration, &TMovieInfo::MoviePlot,
    &TMovieInfo::MovieCast, &TMovieInfo::MovieFile,  &TMovieInfo::MoviePath,     nullptr};

// ---------------------------------------------------------------------------------------
// Records

// A large block the records of one catalogue are carved from, one after the other. A record
// is still owned on its own (a std::shared_ptr of its own, freed when its last holder lets go);
// the block goes back when the last of its records does, as the buffer of their texts does.
// Carving them saves a call to the allocator per record, and a large block gets huge pages:
// 50,000 records touch 15 MB, 3,800 page faults in small pages.
class RecordBlock {
public:
    static RecordBlock *create(std::size_t bytes)
    {
        constexpr std::size_t kHuge = std::size_t(2) << 20;
        const bool huge = bytes >= 2 * kHuge;
        if (huge)
            bytes = (bytes + kHuge - 1) & ~(kHuge - 1);
        void *memory = huge ? std::aligned_alloc(kHuge, bytes) : std::malloc(bytes);
        if (!memory)
            throw std::bad_alloc();
#ifdef Q_OS_LINUX
        if (huge)
            madvise(memory, bytes, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
        return new RecordBlock(static_cast<char *>(memory), bytes);
    }

    // Room for size bytes, or nullptr when the block is full. The record holds the block.
    void *carve(std::size_t size)
    {
        size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (m_size - m_used < size)
            return nullptr;
        void *at = m_memory + m_used;
        m_used += size;
        m_holders.fetch_add(1, std::memory_order_relaxed);
        return at;
    }
    bool holds(const void *p) const
    {
        return p >= m_memory && p < m_memory + m_size;
    }
    bool hasRoom(std::size_t size) const
    {
        return m_size - m_used >= size + alignof(std::max_align_t);
    }

    void release()
    {
        if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::free(m_memory);
            delete this;
        }
    }

private:
    RecordBlock(char *memory, std::size_t size) : m_memory(memory), m_size(size) {}
    char *const m_memory;
    const std::size_t m_size;
    std::size_t m_used = 0;
    std::atomic<long> m_holders{1}; // the handler's, until it lets go
};

// Once a catalogue's texts are read into text, from base: cuts its buffer down to the kept
// texts (kept units) and makes each bare view of them in the records a view that holds the
// buffer.
void giveKeptTexts(const std::vector<std::shared_ptr<TMovieInfo>> &entries, QString &text, const char16_t *base,
                   qsizetype kept)
{
    text.truncate(kept);
    text.squeeze(); // in place where the allocator can
    const QString::DataPointer &buffer = text.data_ptr();
    char16_t *const newBase = buffer.ptr;
    // Each view holds a reference to the buffer. They are counted first and taken in one
    // step at the end, not one atomic step each: nothing else sees the buffer meanwhile.
    qsizetype references = 0;
    for (const std::shared_ptr<TMovieInfo> &entry : entries) {
        for (std::size_t member = 0; member + 1 < kMemberCount; ++member) {
            QString::DataPointer &field = ((*entry).*kFields[member]).data_ptr();
            // A literal ("0", "INF") is bare too, but never lies in the buffer.
            if (field.d || field.ptr < base || field.ptr >= base + kept)
                continue;
            field = QString::DataPointer(buffer.d, newBase + (field.ptr - base), field.size);
            ++references;
        }
    }
    if (references > 0)
        buffer.d->ref_.fetchAndAddRelaxed(int(references));
}

template <typename T> struct RecordAllocator {
    using value_type = T;
    RecordBlock *block;
    explicit RecordAllocator(RecordBlock *b) : block(b) {}
    template <typename U> RecordAllocator(const RecordAllocator<U> &other) : block(other.block) {}
    T *allocate(std::size_t n)
    {
        if (void *p = block->carve(n * sizeof(T)))
            return static_cast<T *>(p);
        return static_cast<T *>(::operator new(n * sizeof(T))); // never the case: the handler checked the room
    }
    void deallocate(T *p, std::size_t) noexcept
    {
        if (block->holds(p))
            block->release();
        else
            ::operator delete(p);
    }
    template <typename U> bool operator==(const RecordAllocator<U> &other) const { return block == other.block; }
};

// A complete element is at least this long: twelve member names in quotes, colons, values of
// at least one character, commas and braces.
constexpr qsizetype kShortestElement = 128;
// Room one record takes in its block, with its shared pointer's counts.
constexpr std::size_t kRecordRoom = sizeof(TMovieInfo) + 64;

// What the records of one catalogue, their texts and what the reader has still to read may
// hold together. A catalogue that would need more is cut there, as one that passes the
// answer's size limit: a 1,000,000-entry catalogue of 210 MB needs about 550 MB.
constexpr qint64 kMemoryBudget = qint64(720) * 1000 * 1000;
// Memory each record costs beyond its texts: its room, the list of pending records and its
// item in the store.
constexpr qint64 kRecordCost = qint64(kRecordRoom + sizeof(std::shared_ptr<TMovieInfo>) + sizeof(TMovieStore::Item));
// From this length of text on, the part of the text that has been read and holds no kept
// text goes back to the system every few megabytes (see CatalogueHandler::readUpTo).
constexpr qsizetype kReleaseFromUnits = qsizetype(32) << 20;
constexpr qsizetype kReleaseStepUnits = qsizetype(4) << 20;

// SAX handler over the wrapped document; it keeps a depth count and the kind of each open
// container. Each element is read straight into a new record; the records reach the store
// only once the whole text has proved to be one JSON value (a text that does not takes
// them with the handler).
//
// The fields' texts are not allocated one by one. The text is parsed in place, and each
// field's text, once read, is moved down to the front of the same buffer, where the kept
// texts lie one after the other, each followed by a NUL. The reader never looks back, and
// every kept text leaves behind at least its member's name, so the kept part never reaches
// what the reader has still to read. Once the text is read, the buffer is cut down to the
// kept part and every field becomes a view of its own part (giveTexts): the fields of one
// catalogue share one buffer, which lives as long as any of them. A field edited later gets
// a buffer of its own, as any shared QString does.
class CatalogueHandler {
public:
    using Ch = Encoding::Ch;

    // elementBase: how many elements of the catalogue came before this text's first.
    CatalogueHandler(const std::shared_ptr<TUlvoServer> &server, Ch *text, qsizetype length, qsizetype elementBase)
        : m_server(server), m_elementBase(elementBase), m_base(text), m_kept(text), m_end(text + length),
          m_readTo(text), m_releasedTo(text), m_release(length >= kReleaseFromUnits)
    {
        const qsizetype mostEntries = length / kShortestElement + 2;
        entries.reserve(std::size_t(mostEntries));
        m_block = RecordBlock::create(std::size_t(mostEntries) * kRecordRoom);
    }
    ~CatalogueHandler() { m_block->release(); }
    CatalogueHandler(const CatalogueHandler &) = delete;
    CatalogueHandler &operator=(const CatalogueHandler &) = delete;

    // Where the kept texts end; nothing may be written in front of it.
    const Ch *keptEnd() const { return m_kept; }

    // The reader starts again just before a number it refused, which now reads 0 followed
    // by blanks: first over a made-up beginning that opens the containers open at that
    // point (skip: its events, to be passed over), then on the text itself. The number
    // gets the text given.
    void resumeAt(const Ch *number, QString text, int skip)
    {
        m_rescuedAt = number;
        m_rescuedText = std::move(text);
        m_skip = skip;
    }
    // The made-up beginning for resumeAt, from the outermost container in: an object
    // "{\"\":", an array "[".
    QString openContainers() const
    {
        QString opening;
        for (const bool array : m_inArray)
            opening += array ? QStringLiteral("[") : QStringLiteral("{\"\":");
        return opening;
    }
    int openingEvents() const
    {
        int events = 0;
        for (const bool array : m_inArray)
            events += array ? 1 : 2; // StartArray; StartObject and the key
        return events;
    }

    // The complete elements' records, in order. Until giveTexts, a field whose text is kept
    // is a bare view of it (a QString that holds no buffer).
    std::vector<std::shared_ptr<TMovieInfo>> entries;

    // Once the text is read: cuts its buffer down to the kept texts and makes each bare view
    // a view that holds the buffer.
    void giveTexts(QString &text) { giveKeptTexts(entries, text, m_base, m_kept - m_base); }

    // True when the catalogue needed more memory than it may have (kMemoryBudget): the reader
    // stopped at the end of the last complete element.
    bool overBudget = false;

    QString failure;      // the element failure that ends the catalogue, if any
    QString shapeFailure; // the document is not an object with an "ArrayData" array

    bool Null() { return scalar(nullptr, 0, false); }
    bool Bool(bool) { return scalar(nullptr, 0, false); }
    // Numbers always arrive as text (RawNumber).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const Ch *raw, rapidjson::SizeType length, bool)
    {
        if (raw == m_rescuedAt) {
            m_rescuedAt = nullptr;
            return scalar(raw, length, true, &m_rescuedText);
        }
        return scalar(raw, length, true);
    }
    bool String(const Ch *text, rapidjson::SizeType length, bool) { return scalar(text, length, false); }
    bool Key(const Ch *name, rapidjson::SizeType length, bool)
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        readUpTo(name);
        if (m_depth == kRootDepth) {
            m_catalogueNext = !m_catalogueSeen && sameName(name, length, "ArrayData");
        } else if (m_depth == kElementDepth && m_entry) {
            const int index = memberIndex(name, length);
            m_member = index >= 0 && !(m_seen & (1u << index)) ? index : -1; // the first occurrence wins
        }
        return true;
    }
    bool StartObject()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        return startContainer(Kind::Object);
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_depth;
        m_inArray.pop_back();
        if (m_depth == 0 && !m_catalogueSeen) {
            shapeFailure = QStringLiteral("The catalogue has no \"ArrayData\" array");
            return false;
        }
        if (m_depth == kCatalogueDepth && m_entry)
            return finishElement();
        return true;
    }
    bool StartArray()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        return startContainer(Kind::Array);
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
        m_inArray.pop_back();
        if (m_inCatalogue && m_depth == kRootDepth)
            m_inCatalogue = false;
        return true;
    }

private:
    enum class Kind { Scalar, Object, Array };
    static constexpr int kStop = -2;
    static constexpr int kRootDepth = 1;      // members of the wrapping object
    static constexpr int kCatalogueDepth = 2; // elements of the array
    static constexpr int kElementDepth = 3;   // members of an element

    bool deeper()
    {
        if (m_depth < kMaxDepth)
            return true;
        shapeFailure = QStringLiteral("The catalogue is nested more than %1 levels deep").arg(kMaxDepth);
        return false;
    }

    // An object or an array starts: a member that wants its text gets the empty text.
    bool startContainer(Kind kind)
    {
        if (!deeper())
            return false;
        const int target = beginValue(kind);
        if (target == kStop)
            return false;
        if (target >= 0)
            capture(target, QString());
        ++m_depth;
        m_inArray.push_back(kind == Kind::Array);
        return true;
    }

    // Called where any value starts. Returns the member the value gives its text to, -1
    // when nobody wants it, or kStop when the document cannot be a catalogue.
    int beginValue(Kind kind)
    {
        if (m_depth == 0) {
            if (kind == Kind::Object)
                return -1;
            shapeFailure = QStringLiteral("The catalogue is not a JSON object");
            return kStop;
        }
        if (m_depth == kRootDepth) {
            if (!m_catalogueNext)
                return -1;
            m_catalogueNext = false;
            if (kind != Kind::Array) {
                shapeFailure = QStringLiteral("\"ArrayData\" is not an array");
                return kStop;
            }
            m_inCatalogue = true;
            m_catalogueSeen = true;
            return -1;
        }
        if (!m_inCatalogue || !failure.isEmpty())
            return -1;
        if (m_depth == kCatalogueDepth) {
            if (kind == Kind::Object) {
                if (!m_block->hasRoom(kRecordRoom)) // never the case: the first block has room for all
                    std::exchange(m_block, RecordBlock::create(std::size_t(1024) * kRecordRoom))->release();
                m_entry = std::allocate_shared<TMovieInfo>(RecordAllocator<TMovieInfo>(m_block), QString(), QString(),
                                                           QString(), m_server);
                m_seen = 0;
                m_member = -1;
            } else {
                failure = QStringLiteral("Catalogue element %1 is not an object")
                              .arg(m_elementBase + qsizetype(entries.size()));
            }
            return -1;
        }
        if (m_depth == kElementDepth) {
            const int member = m_member;
            m_member = -1;
            return member;
        }
        return -1;
    }

    // rescued: the text of a number the reader could not have taken (see resumeAt).
    bool scalar(const Ch *text, rapidjson::SizeType length, bool isNumber, const QString *rescued = nullptr)
    {
        const int target = beginValue(Kind::Scalar);
        if (target == kStop)
            return false;
        if (target < 0)
            return true;
        if (target == MediaType) {
            m_entry->MediaType = !text     ? 0
                                 : rescued ? platform::strToIntDef(*rescued, 0)
                                           : mediaTypeOf(text, length, isNumber);
            m_seen |= 1u << MediaType;
        } else if (!text) {
            capture(target, QString());
        } else if (rescued) {
            capture(target, *rescued);
        } else if (isNumber && !numberIsItsText(text, length)) {
            capture(target, numberText(text, length));
        } else {
            keep(target, text, length);
        }
        if (text)
            readUpTo(text);
        return true;
    }

    // A member's text as it stands in the text (a string's, unescaped, or an integer's).
    void keep(int member, const Ch *text, std::size_t length)
    {
        if (length == 0 || m_kept >= text) {
            // Nothing to keep (an empty text, as before not null), or no room: a text of its own.
            capture(member, textOf(text, length));
            return;
        }
        std::memmove(m_kept, text, length * sizeof(Ch));
        // A bare view until giveTexts.
        (*m_entry).*kFields[std::size_t(member)] = QString(QString::DataPointer(nullptr, m_kept, qsizetype(length)));
        m_kept += length;
        *m_kept++ = 0;
        m_seen |= 1u << member;
    }

    // Called where a value or key starts (at, in the text): what lies before it has been read.
    // A long text gives back, every few megabytes, the pages it has read that hold no kept text;
    // the kept texts may grow into them later, which costs those pages again, but a text of
    // hundreds of megabytes then never stays whole beside its records.
    void readUpTo(const Ch *at)
    {
        m_readTo = at;
        if (!m_release || at - m_releasedTo < kReleaseStepUnits)
            return;
        platform::givePagesBack(std::max<const Ch *>(m_kept, m_releasedTo), at);
        m_releasedTo = at;
    }

    // strToIntDef of the value text, without making the text where it is the raw text.
    static qint32 mediaTypeOf(const Ch *text, rapidjson::SizeType length, bool isNumber)
    {
        if (isNumber && !numberIsItsText(text, length))
            return platform::strToIntDef(numberText(text, length), 0);
        return platform::strToIntDef(QStringView(text, qsizetype(length)), 0);
    }

    void capture(int member, QString text)
    {
        if (member == MediaType) {
            m_entry->MediaType = 0; // an object or an array
        } else {
            (*m_entry).*kFields[std::size_t(member)] = std::move(text);
        }
        m_seen |= 1u << member;
    }

    // Returns false when the catalogue passes its memory budget with this element.
    bool finishElement()
    {
        std::shared_ptr<TMovieInfo> entry = std::exchange(m_entry, nullptr);
        if (m_seen == kAllMembers) {
            // The records so far, their texts and the text still to read.
            const qint64 memory = qint64(entries.size() + 1) * kRecordCost +
                                  qint64((m_kept - m_base) + (m_end - m_readTo)) * qint64(sizeof(Ch));
            if (memory > kMemoryBudget) {
                overBudget = true;
                return false;
            }
            entries.push_back(std::move(entry));
            return true;
        }
        for (int i = 0; i < kMemberCount; ++i) {
            if (!(m_seen & (1u << i))) {
                failure = QStringLiteral("Catalogue element %1 has no \"%2\"")
                              .arg(m_elementBase + qsizetype(entries.size()))
                              .arg(QLatin1String(kMemberNames[std::size_t(i)]));
                break;
            }
        }
        return true;
    }

private:
    const std::shared_ptr<TUlvoServer> &m_server;
    const qsizetype m_elementBase;
    Ch *const m_base;
    Ch *m_kept; // end of the kept texts
    const Ch *const m_end;
    const Ch *m_readTo;     // where the last value or key read starts
    const Ch *m_releasedTo; // what lies before it went back to the system, kept texts apart
    const bool m_release;
    RecordBlock *m_block = nullptr; // the block new records are carved from
    int m_depth = 0;
    std::vector<bool> m_inArray; // per open container: is it an array
    const Ch *m_rescuedAt = nullptr;
    QString m_rescuedText;
    int m_skip = 0;
    bool m_catalogueNext = false; // the next value at root depth is the first "ArrayData"
    bool m_catalogueSeen = false;
    bool m_inCatalogue = false;
    std::shared_ptr<TMovieInfo> m_entry; // the element being read, while no element has failed
    quint32 m_seen = 0;
    int m_member = -1; // member whose value comes next, -1 when it is not wanted
};

} // namespace

QString jsonValueText(const rapidjson::Value &value)
{
    switch (value.GetType()) {
    case rapidjson::kStringType:
        return textOf(value.GetString(), value.GetStringLength());
    case rapidjson::kNumberType:
        if (value.IsUint64())
            return QString::number(value.GetUint64());
        if (value.IsInt64())
            return QString::number(value.GetInt64());
        return generalFloatText(value.GetDouble());
    default:
        return QString();
    }
}

void parseCatalogue(const QString &wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    parseCatalogue(QString(wrapped), server, store); // parsed in place, so on a copy of its own
}

namespace {

// The elements a catalogue's bytes gave before the point where its text takes over (see
// parseCatalogueBody): they go to the store before the text's own, and only when these do.
struct Preceding {
    std::function<void(TMovieStore &)> addTo;
    qsizetype elements = 0;
    qsizetype offsetShift = 0; // from an offset in the text to one in the whole catalogue's
};

// Both parses: a whole text must be one JSON value; a cut text must read without fault up
// to its end, where it stops.
void parseText(QString &&wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store, bool cutShort,
               const Preceding *preceding = nullptr)
{
    if (wrapped.startsWith(QChar(0xFEFF)))
        throw platform::PlatformError(QStringLiteral("The catalogue begins with a byte order mark"));
    // Parsed in place (RapidJSON 1.1 also garbles numbers read as UTF-16 text otherwise).
    QString text = std::move(wrapped);
    const qsizetype length = text.size();
    if (text.data_ptr().freeSpaceAtEnd() < kCatalogueReadAhead)
        text.reserve(length + kCatalogueReadAhead); // a new buffer, the text at its start
    Q_ASSERT(text.data_ptr().freeSpaceAtEnd() >= kCatalogueReadAhead);
    Encoding::Ch *const begin = reinterpret_cast<char16_t *>(text.data());
    CatalogueHandler handler(server, begin, length, preceding ? preceding->elements : 0);
    const qsizetype offsetShift = preceding ? preceding->offsetShift : 0;
    rapidjson::GenericReader<Encoding, Encoding> reader;
    Encoding::Ch *start = begin;
    rapidjson::GenericInsituStringStream<Encoding> stream(start);
    rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
    // A number the reader refused: taken here, and the reader starts again right before it
    // (see CatalogueHandler::resumeAt). What it read before it was handled already, and the
    // made-up beginning fits in that part of the text, behind the kept texts: the text that
    // opened the same containers was at least as long, and none of it was kept.
    while (result.Code() == rapidjson::kParseErrorNumberTooBig && handler.shapeFailure.isEmpty()) {
        Encoding::Ch *number = start + result.Offset();
        QString numberText;
        Encoding::Ch *const end = readRefusedNumber(number, numberText);
        const QString opening = handler.openContainers();
        if (numberText.isEmpty() || number - handler.keptEnd() < opening.size())
            break;
        *number = '0';
        std::fill(number + 1, end, Encoding::Ch(' '));
        start = number - opening.size();
        std::copy_n(reinterpret_cast<const char16_t *>(opening.constData()), opening.size(), start);
        handler.resumeAt(number, std::move(numberText), handler.openingEvents());
        stream = rapidjson::GenericInsituStringStream<Encoding>(start);
        result = reader.Parse<kParseFlags>(stream, handler);
    }
    if (!handler.shapeFailure.isEmpty())
        throw platform::PlatformError(handler.shapeFailure);
    const auto addEntries = [&] {
        handler.giveTexts(text);
        store.reserve(std::size_t(store.Count()) + std::size_t(preceding ? preceding->elements : 0) +
                      handler.entries.size());
        if (preceding)
            preceding->addTo(store);
        for (std::shared_ptr<TMovieInfo> &entry : handler.entries) {
            QString title = entry->MovieTitle;
            store.Add(std::move(title), std::move(entry));
        }
    };
    if (handler.overBudget) {
        // Cut as an answer past its size limit is: the elements read whole stay.
        addEntries();
        throw platform::PlatformError(
            QStringLiteral("The catalogue needs more than %1 MB of memory: cut after %2 entries at offset %3")
                .arg(kMemoryBudget / 1000000)
                .arg(qsizetype(handler.entries.size()) + (preceding ? preceding->elements : 0))
                .arg(start - begin + qsizetype(result.Offset()) + offsetShift));
    }
    // The reader takes a NUL for the end of the text: stopping before the real end means the
    // text holds one, and what follows it was never read.
    const bool stoppedEarly = stream.src_ - begin != length;
    if (cutShort) {
        // The reader must have stopped at the end of what arrived, and nowhere before.
        if (!result.IsError() || stoppedEarly)
            throw platform::PlatformError(QStringLiteral("The catalogue was cut short and is not valid JSON"));
    } else if (result.IsError()) {
        throw platform::PlatformError(QStringLiteral("The catalogue is not valid JSON (%1 at offset %2)")
                                          .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                                          .arg(start - begin + qsizetype(result.Offset()) + offsetShift));
    } else if (stoppedEarly) {
        throw platform::PlatformError(QStringLiteral("The catalogue holds a NUL character"));
    }

    addEntries();
    if (!handler.failure.isEmpty())
        throw platform::PlatformError(handler.failure);
    if (cutShort)
        throw platform::PlatformError(QStringLiteral("The catalogue was cut short"));
}

// ---------------------------------------------------------------------------------------
// The catalogue read from its bytes

// The largest body read that way. A larger one takes the text's road, whose decoding gives the
// bytes back as it goes and whose records keep to the memory budget.
constexpr qsizetype kBytesReaderMost = qsizetype(128) << 20;
// How often the bytes' reader gives the bytes it has read back to the system.
constexpr qsizetype kGiveBackStepBytes = qsizetype(4) << 20;

// Reads a catalogue's bytes in one pass straight into records, decoding each text as
// decodeCatalogueBody decodes it, and for elements of the usual kind: objects whose member
// names are plain 7-bit text and whose values are strings (without escaped surrogates),
// numbers, true, false or null, with all twelve members there. For these it gives what the
// handler gives from the text; the element's members are taken as the handler takes them
// (the first occurrence wins, other names are passed over). It stops at the start of the
// first element that is of another kind, or of the element that something other than a comma
// or the array's end follows, or at the start when the body is no array, and the text's road
// reads from there (parseCatalogueBody). A body read this way is never decoded whole: its
// bytes and their text are not held together, and each text is passed over once.
class BytesReader {
public:
    using Ch = char16_t;

    // giveBack: the bytes are the reader's alone, and those it has read may go back to the
    // system (those of the element it stops at never do).
    BytesReader(const QByteArray &body, bool giveBack, const std::shared_ptr<TUlvoServer> &server)
        : m_server(server), m_begin(body.constData()), m_end(body.constData() + body.size()), m_giveBack(giveBack),
          m_texts(body.size() + 32, Qt::Uninitialized), m_decoder(catalogueBodyDecoder())
    {
        // Each text takes at most one unit per byte of its element, its NUL included; a block of
        // plain text is written sixteen units at a time, possibly past its end.
        m_base = reinterpret_cast<Ch *>(m_texts.data());
        platform::preferHugePages(m_base, m_base + m_texts.size());
        m_out = m_base;
        const qsizetype mostEntries = body.size() / kShortestElement + 2;
        entries.reserve(std::size_t(mostEntries));
        m_block = RecordBlock::create(std::size_t(mostEntries) * kRecordRoom);
        m_elementAt = m_begin;
        m_elementOut = m_out;
        m_givenBackTo = m_begin;
    }
    ~BytesReader() { m_block->release(); }
    BytesReader(const BytesReader &) = delete;
    BytesReader &operator=(const BytesReader &) = delete;

    // True when the whole body was read; otherwise the reader stopped at stopAt().
    bool read()
    {
        const char *p = skipBlanks(m_begin);
        if (p == m_end || *p != '[')
            return false;
        ++p;
        m_elementAt = p;
        p = skipBlanks(p);
        if (p != m_end && *p == ']') {
            ++p;
        } else {
            for (;;) {
                giveBackRead();
                if (!readElement(p)) {
                    m_entry.reset();
                    m_out = m_elementOut;
                    return false;
                }
                p = skipBlanks(p);
                if (p != m_end && *p == ',') {
                    ++p;
                    m_elementAt = p;
                    m_elementOut = m_out;
                    m_elementShrink = m_shrink;
                    p = skipBlanks(p);
                    continue;
                }
                if (p != m_end && *p == ']') {
                    ++p;
                    break;
                }
                dropLastElement();
                return false;
            }
        }
        if (skipBlanks(p) != m_end) {
            dropLastElement();
            return false;
        }
        return true;
    }

    // Where the reader stopped: right after the '[' or ',' before the element it stopped at.
    qsizetype stopAt() const { return m_elementAt - m_begin; }
    // The units of the body's decoded text before stopAt().
    qsizetype unitsBefore() const { return (m_elementAt - m_begin) - m_elementShrink; }
    // Whether bytes before stopAt() went back to the system.
    bool gaveBack() const { return m_gaveBack; }

    // The complete elements read, in order (before stopAt() when it stopped).
    std::vector<std::shared_ptr<TMovieInfo>> entries;

    // Gives the records their texts and adds them to store.
    void addTo(TMovieStore &store)
    {
        giveKeptTexts(entries, m_texts, m_base, m_out - m_base);
        store.reserve(std::size_t(store.Count()) + entries.size());
        for (std::shared_ptr<TMovieInfo> &entry : entries) {
            QString title = entry->MovieTitle;
            store.Add(std::move(title), std::move(entry));
        }
        entries.clear();
    }

private:
    const char *skipBlanks(const char *p) const
    {
        while (p != m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        return p;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Something other than a comma or the array's end follows the last element: the text's road
    // reads from that element on.
    void dropLastElement()
    {
        if (!entries.empty())
            entries.pop_back();
        m_out = m_elementOut;
    }

    void giveBackRead()
    {
        if (!m_giveBack || m_elementAt - m_givenBackTo < kGiveBackStepBytes)
            return;
        if (platform::givePagesBack(m_givenBackTo, m_elementAt))
            m_gaveBack = true;
        m_givenBackTo = m_elementAt;
    }

    bool readElement(const char *&p)
    {
        if (p == m_end || *p != '{')
            return false;
        ++p;
        if (!m_block->hasRoom(kRecordRoom)) // never the case: the first block has room for all
            std::exchange(m_block, RecordBlock::create(std::size_t(1024) * kRecordRoom))->release();
        m_entry = std::allocate_shared<TMovieInfo>(RecordAllocator<TMovieInfo>(m_block), QString(), QString(),
                                                   QString(), m_server);
        m_seen = 0;
        p = skipBlanks(p);
        if (p != m_end && *p == '}') {
            ++p;
            return finishElement();
        }
        for (;;) {
            if (p == m_end || *p != '"')
                return false;
            const char *const name = ++p;
            while (p != m_end && uchar(*p) >= 0x20 && uchar(*p) < 0x80 && *p != '"' && *p != '\\')
                ++p;
            if (p == m_end || *p != '"')
                return false;
            const int index = memberIndex(name, std::size_t(p - name));
            const int member = index >= 0 && !(m_seen & (1u << index)) ? index : -1; // the first occurrence wins
            p = skipBlanks(p + 1);
            if (p == m_end || *p != ':')
                return false;
            p = skipBlanks(p + 1);
            if (!readValue(p, member))
                return false;
            p = skipBlanks(p);
            if (p == m_end)
                return false;
            if (*p == ',') {
                p = skipBlanks(p + 1);
                continue;
            }
            if (*p != '}')
                return false;
            ++p;
            return finishElement();
        }
    }

    bool finishElement()
    {
        if (m_seen != kAllMembers)
            return false;
        entries.push_back(std::move(m_entry));
        return true;
    }

    bool readValue(const char *&p, int member)
    {
        if (p == m_end)
            return false;
        switch (*p) {
        case '"':
            return readString(p, member);
        case 't':
            return literal(p, "true", member);
        case 'f':
            return literal(p, "false", member);
        case 'n':
            return literal(p, "null", member);
        default:
            return (*p == '-' || digit(*p)) && readNumber(p, member);
        }
    }

    bool literal(const char *&p, const char *word, int member)
    {
        const std::size_t length = std::strlen(word);
        if (std::size_t(m_end - p) < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        if (member == MediaType) {
            m_entry->MediaType = 0;
        } else if (member >= 0) {
            (*m_entry).*kFields[std::size_t(member)] = QString();
        }
        if (member >= 0)
            m_seen |= 1u << member;
        return true;
    }

    // A string's text is written at m_out; it stays there when its member keeps it.
    bool readString(const char *&p, int member)
    {
        ++p;
        Ch *out = m_out;
        for (;;) {
#ifdef __SSE2__
            // Plain text, sixteen bytes at a time: up to a quote, a backslash, a control
            // character or an 8-bit byte.
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i control = _mm_set1_epi8(0x1F);
            const __m128i zero = _mm_setzero_si128();
            while (m_end - p >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i stop =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                 _mm_cmpeq_epi8(_mm_subs_epu8(bytes, control), zero));
                const unsigned mask = unsigned(_mm_movemask_epi8(stop) | _mm_movemask_epi8(bytes));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                if (mask == 0) {
                    p += 16;
                    out += 16;
                    continue;
                }
                const int plain = __builtin_ctz(mask);
                p += plain;
                out += plain;
                break;
            }
#endif
            while (p != m_end && uchar(*p) >= 0x20 && uchar(*p) < 0x80 && *p != '"' && *p != '\\')
                *out++ = Ch(uchar(*p++));
            if (p == m_end)
                return false;
            const uchar c = uchar(*p);
            if (c == '"') {
                ++p;
                break;
            }
            if (c == '\\') {
                if (!escape(p, out))
                    return false;
                continue;
            }
            if (c < 0x20)
                return false;
            // A run of 8-bit bytes, decoded with the 7-bit byte after it, whose unit is then taken
            // back: the run is decoded as the body's decoding decodes it.
            const char *const run = p;
            while (p != m_end && uchar(*p) >= 0x80)
                ++p;
            if (p == m_end)
                return false;
            Ch *const runOut = out;
            out = reinterpret_cast<Ch *>(
                      decodeCatalogueBytes(m_decoder, run, p - run + 1, reinterpret_cast<QChar *>(out))) -
                  1;
            m_shrink += (p - run) - (out - runOut);
        }
        const qsizetype length = out - m_out;
        if (member == MediaType) {
            m_entry->MediaType = platform::strToIntDef(QStringView(m_out, length), 0);
            m_seen |= 1u << member;
        } else if (member >= 0) {
            keep(member, length);
        }
        return true;
    }

    // At a backslash: writes the character the escape stands for.
    bool escape(const char *&p, Ch *&out)
    {
        if (m_end - p < 2)
            return false;
        char16_t unit;
        switch (p[1]) {
        case '"':
        case '\\':
        case '/':
            unit = char16_t(p[1]);
            break;
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            if (m_end - p < 6)
                return false;
            unsigned code = 0;
            for (int i = 2; i < 6; ++i) {
                const char h = p[i];
                const int value = digit(h)               ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (value < 0)
                    return false;
                code = code * 16 + unsigned(value);
            }
            if (code >= 0xD800 && code <= 0xDFFF) // surrogates: the text's road
                return false;
            unit = char16_t(code);
            p += 4;
            break;
        }
        default:
            return false;
        }
        *out++ = unit;
        p += 2;
        return true;
    }

    // A number as JSON writes it; its text is the one the handler gives.
    bool readNumber(const char *&p, int member)
    {
        const char *const start = p;
        if (*p == '-')
            ++p;
        if (p == m_end || !digit(*p))
            return false;
        if (*p == '0')
            ++p;
        else
            while (p != m_end && digit(*p))
                ++p;
        if (p != m_end && *p == '.') {
            ++p;
            if (p == m_end || !digit(*p))
                return false;
            while (p != m_end && digit(*p))
                ++p;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p == m_end || !digit(*p))
                return false;
            while (p != m_end && digit(*p))
                ++p;
        }
        if (member < 0)
            return true;
        const std::size_t length = std::size_t(p - start);
        if (!numberIsItsText(start, length)) {
            const QString text = numberText(start, length);
            if (member == MediaType)
                m_entry->MediaType = platform::strToIntDef(text, 0);
            else
                (*m_entry).*kFields[std::size_t(member)] = text;
            m_seen |= 1u << member;
            return true;
        }
        for (std::size_t i = 0; i < length; ++i)
            m_out[i] = Ch(start[i]);
        if (member == MediaType) {
            m_entry->MediaType = platform::strToIntDef(QStringView(m_out, qsizetype(length)), 0);
            m_seen |= 1u << member;
        } else {
            keep(member, qsizetype(length));
        }
        return true;
    }

    // The text of length units at m_out becomes the member's, as a bare view until addTo.
    void keep(int member, qsizetype length)
    {
        QString &field = (*m_entry).*kFields[std::size_t(member)];
        if (length == 0) {
            field = textOf(m_out, 0); // empty, as before not null
        } else {
            field = QString(QString::DataPointer(nullptr, m_out, length));
            m_out += length;
            *m_out++ = 0;
        }
        m_seen |= 1u << member;
    }

    const std::shared_ptr<TUlvoServer> &m_server;
    const char *const m_begin;
    const char *const m_end;
    const bool m_giveBack;
    QString m_texts; // the kept texts, one after the other, each followed by a NUL
    QStringDecoder m_decoder;
    Ch *m_base = nullptr;
    Ch *m_out = nullptr;    // end of the kept texts
    qsizetype m_shrink = 0; // bytes read minus the units they decode to, up to here
    RecordBlock *m_block = nullptr;
    std::shared_ptr<TMovieInfo> m_entry;
    quint32 m_seen = 0;
    // The element being read: where it starts (right after the '[' or ','), where its texts
    // start, and the shrink up to its start.
    const char *m_elementAt = nullptr;
    Ch *m_elementOut = nullptr;
    qsizetype m_elementShrink = 0;
    const char *m_givenBackTo = nullptr;
    bool m_gaveBack = false;
};

} // namespace

void parseCatalogue(QString &&wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    parseText(std::move(wrapped), server, store, false);
}

void parseCatalogueBeginning(QString &&wrappedBeginning, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    parseText(std::move(wrappedBeginning), server, store, true);
}

void parseCatalogueBody(QByteArray &&bytes, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    QByteArray body = std::exchange(bytes, QByteArray());
    if (body.size() <= kBytesReaderMost) {
        // Only bytes nobody else holds are given back (a copy shares them).
        const bool ownBytes = body.data_ptr().d_ptr() && !body.data_ptr().isShared();
        BytesReader reader(body, ownBytes, server);
        if (reader.read()) {
            reader.addTo(store);
            return;
        }
        if (reader.gaveBack()) {
            // The text's road reads on from the element the reader stopped at, as the rest of
            // the same array: "[" and the bytes from there.
            QByteArray rest;
            rest.reserve(1 + body.size() - reader.stopAt());
            rest.append('[');
            rest.append(body.constData() + reader.stopAt(), body.size() - reader.stopAt());
            body = QByteArray();
            const Preceding preceding{[&reader](TMovieStore &to) { reader.addTo(to); },
                                      qsizetype(reader.entries.size()), reader.unitsBefore() - 1};
            parseText(wrapCatalogue(decodeCatalogueBody(std::move(rest))), server, store, false, &preceding);
            return;
        }
    }
    parseText(wrapCatalogue(decodeCatalogueBody(std::move(body))), server, store, false);
}
