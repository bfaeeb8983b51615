#include "device/CatalogueParser.h"

#include "platform/PlatformError.h"
#include "platform/TextHelpers.h"

#include <QLocale>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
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

// Where a member's text stands in the kept text: kOwnText when the field holds a text of its
// own instead (a number written otherwise, an empty text, an object or an array).
struct Span {
    quint32 offset;
    quint32 length;
};
constexpr quint32 kOwnText = ~quint32(0);
using Spans = std::array<Span, kMemberCount>;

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

    CatalogueHandler(const std::shared_ptr<TUlvoServer> &server, Ch *text)
        : m_server(server), m_base(text), m_kept(text)
    {
    }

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

    struct Complete {
        std::shared_ptr<TMovieInfo> entry;
        Spans spans;
        QString title; // the store's string, once giveTexts has run
    };
    std::vector<Complete> entries;

    // Once the text is read: cuts its buffer down to the kept texts and gives each complete
    // entry's fields their views of it.
    void giveTexts(QString &text)
    {
        text.truncate(m_kept - m_base);
        text.squeeze(); // in place where the allocator can
        // Each view holds a reference to the buffer, and so does the store's copy of a title
        // that is one. They are taken in one step, not one atomic step each; there are
        // fewer of them than units in the buffer.
        int references = 0;
        for (const Complete &complete : entries) {
            for (const Span span : complete.spans)
                references += span.offset != kOwnText;
            references += complete.spans[FilmName].offset != kOwnText;
        }
        if (references == 0)
            return;
        const QString::DataPointer &buffer = text.data_ptr();
        buffer.d->ref_.fetchAndAddRelaxed(references);
        const auto view = [&buffer](Span span) {
            return QString(QString::DataPointer(buffer.d, buffer.ptr + span.offset, span.length));
        };
        for (Complete &complete : entries) {
            for (std::size_t member = 0; member < kMemberCount; ++member) {
                const Span span = complete.spans[member];
                if (span.offset != kOwnText)
                    (*complete.entry).*kFields[member] = view(span);
            }
            const Span title = complete.spans[FilmName];
            complete.title = title.offset != kOwnText ? view(title) : complete.entry->MovieTitle;
        }
    }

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
            finishElement();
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
                m_entry = std::make_shared<TMovieInfo>(QString(), QString(), QString(), m_server);
                m_spans.fill({kOwnText, 0});
                m_seen = 0;
                m_member = -1;
            } else {
                failure = QStringLiteral("Catalogue element %1 is not an object").arg(entries.size());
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
        return true;
    }

    // A member's text as it stands in the text (a string's, unescaped, or an integer's).
    void keep(int member, const Ch *text, std::size_t length)
    {
        const auto offset = quint64(m_kept - m_base);
        if (length == 0 || m_kept >= text || offset >= kOwnText || length >= kOwnText) {
            // Nothing to keep (an empty text, as before not null), or no room: a text of its own.
            capture(member, textOf(text, length));
            return;
        }
        std::memmove(m_kept, text, length * sizeof(Ch));
        m_spans[std::size_t(member)] = {quint32(offset), quint32(length)};
        m_kept += length;
        *m_kept++ = 0;
        m_seen |= 1u << member;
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

    void finishElement()
    {
        std::shared_ptr<TMovieInfo> entry = std::exchange(m_entry, nullptr);
        if (m_seen == kAllMembers) {
            entries.push_back({std::move(entry), m_spans, {}});
            return;
        }
        for (int i = 0; i < kMemberCount; ++i) {
            if (!(m_seen & (1u << i))) {
                failure = QStringLiteral("Catalogue element %1 has no \"%2\"")
                              .arg(entries.size())
                              .arg(QLatin1String(kMemberNames[std::size_t(i)]));
                break;
            }
        }
    }

private:
    const std::shared_ptr<TUlvoServer> &m_server;
    Ch *const m_base;
    Ch *m_kept; // end of the kept texts
    Spans m_spans{};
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

// Both parses: a whole text must be one JSON value; a cut text must read without fault up
// to its end, where it stops.
void parseText(QString &&wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store, bool cutShort)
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
    CatalogueHandler handler(server, begin);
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
                                          .arg(start - begin + qsizetype(result.Offset())));
    } else if (stoppedEarly) {
        throw platform::PlatformError(QStringLiteral("The catalogue holds a NUL character"));
    }

    handler.giveTexts(text);
    store.reserve(std::size_t(store.Count()) + handler.entries.size());
    for (CatalogueHandler::Complete &complete : handler.entries)
        store.Add(std::move(complete.title), std::move(complete.entry));
    if (!handler.failure.isEmpty())
        throw platform::PlatformError(handler.failure);
    if (cutShort)
        throw platform::PlatformError(QStringLiteral("The catalogue was cut short"));
}

} // namespace

void parseCatalogue(QString &&wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    parseText(std::move(wrapped), server, store, false);
}

void parseCatalogueBeginning(QString &&wrappedBeginning, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store)
{
    parseText(std::move(wrappedBeginning), server, store, true);
}
