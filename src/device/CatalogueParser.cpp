#include "device/CatalogueParser.h"

#include "device/DiscoveryAnswer.h"
#include "platform/PlatformError.h"
#include "platform/TextCodecs.h"

#include <QLocale>
#include <QStringDecoder>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Body decoding

// The wrap around the answer. The decoded body is laid out with this much room before and
// after it, so that wrapping the decoded text in place moves no character.
constexpr QStringView kWrapBefore = u"{ \"ArrayData\":";
constexpr QStringView kWrapAfter = u" }";

// A large catalogue's text is a fresh mapping whose first touch costs a page fault per
// 4 KiB, about a third of the decoding time; huge pages make that a fault per 2 MiB.
void preferHugePages(const QChar *data, qsizetype size)
{
#ifdef Q_OS_LINUX
    constexpr quintptr kHuge = quintptr(2) << 20;
    if (size * qsizetype(sizeof(QChar)) < qsizetype(8 * kHuge))
        return;
    const quintptr begin = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = quintptr(data + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // a hint; failure is harmless
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// A string of length n whose buffer has room for the wrap on both sides; the caller fills
// data()[0..n).
QString withWrapRoom(qsizetype n)
{
    QString text(kWrapBefore.size() + n + kWrapAfter.size(), Qt::Uninitialized);
    preferHugePages(text.constData(), text.size());
    text.remove(0, kWrapBefore.size()); // leaves the room at the front of the buffer
    text.truncate(n);
    return text;
}

bool isAscii(const char *p, qsizetype n)
{
    // Eight bytes at a time; the compiler vectorises the loop.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i) {
        if (uchar(p[i]) & 0x80)
            return false;
    }
    return true;
}

// The single-byte form of one UTF-16 unit for the second decoding: Windows-1252, with
// U+0080..U+009F read as the bytes of the same value; -1 when the code page has no byte.
int codePageByte(char16_t u)
{
    return u <= 0xFF ? int(u) : platform::codecs::windows1252Byte(u);
}

// Decodes, at text[i], the UTF-8 sequence formed by the code-page bytes of the units
// there. Returns the number of units it spans (0 when they form no valid sequence).
int decodeSecondStep(const QChar *text, qsizetype i, qsizetype n, char32_t &codePoint)
{
    const int b0 = codePageByte(text[i].unicode());
    int length;
    char32_t cp;
    char32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = char32_t(b0 & 0x1F);
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = char32_t(b0 & 0x0F);
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = char32_t(b0 & 0x07);
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        const int b = codePageByte(text[i + k].unicode());
        if (b < 0x80 || b > 0xBF)
            return 0;
        cp = (cp << 6) | char32_t(b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

// The second decoding, in place: a decoded sequence never takes more units than the units
// it was read from, so the write position never passes the read position.
void decodeSecondTime(QString &text)
{
    QChar *units = text.data();
    const qsizetype n = text.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n;) {
        char32_t cp;
        const int span = units[i].unicode() < 0x80 ? 0 : decodeSecondStep(units, i, n, cp);
        if (span == 0) {
            units[written++] = units[i++];
            continue;
        }
        if (cp >= 0x10000) {
            units[written++] = QChar(QChar::highSurrogate(cp));
            units[written++] = QChar(QChar::lowSurrogate(cp));
        } else {
            units[written++] = QChar(char16_t(cp));
        }
        i += span;
    }
    text.truncate(written);
}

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
    bool integer = true;
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = char(raw[i]);
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'E')
            integer = false;
    }
    if (integer) {
        // An integer keeps its digits, however many; JSON allows no leading zeros, so only
        // "-0" needs care.
        if (length == 2 && text[0] == '-' && text[1] == '0')
            return zeroText();
        return QString::fromLatin1(text, qsizetype(length));
    }
    // Correctly rounded, whatever the user's locale; beyond the double range it gives an
    // infinity, below it zero.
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

// In place: strings are unescaped where they stand. Numbers as written, so that integers
// beyond 64 bits keep their digits (the others are converted by numberText, exactly).
// No encoding check: decodeCatalogueBody makes well-formed UTF-16 of any bytes, and the
// reader's check of it would cost a tenth of the parse (a lone surrogate that another
// caller puts in stays as it is, harmless in a QString).
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// The reader recurses once per nesting level; the handler stops it here, far below what
// the stack holds and far above any catalogue's three levels. (The iterative reader needs
// no limit but costs a tenth more time on every catalogue.)
constexpr int kMaxDepth = 1000;

// Where each member's text goes (media_type is read as an integer instead).
constexpr std::array<QString TMovieInfo::*, kMemberCount> kFields = {
    &TMovieInfo::MovieID,   &TMovieInfo::MovieTitle, &TMovieInfo::ImageName,     &TMovieInfo::MovieDirector,
    &TMovieInfo::MovieYear, &TMovieInfo::MovieGenre, &TMovieInfo::MovieDuration, &TMovieInfo::MoviePlot,
    &TMovieInfo::MovieCast, &TMovieInfo::MovieFile,  &TMovieInfo::MoviePath,     nullptr};

// SAX handler over the wrapped document; it keeps only a depth count. Each element is read
// straight into a new record; the records reach the store only once the whole text has
// proved to be one JSON value (a text that does not leaves them unreferenced in the arena).
class CatalogueHandler {
public:
    using Ch = Encoding::Ch;

    CatalogueHandler(TUlvoServer *server, RecordArena<TMovieInfo> &arena) : m_server(server), m_arena(arena) {}

    struct Complete {
        QString storeString;
        TMovieInfo *entry;
    };
    std::vector<Complete> entries;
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
    bool RawNumber(const Ch *raw, rapidjson::SizeType length, bool) { return scalar(raw, length, true); }
    bool String(const Ch *text, rapidjson::SizeType length, bool) { return scalar(text, length, false); }
    bool Key(const Ch *name, rapidjson::SizeType length, bool)
    {
        if (m_depth == kRootDepth) {
            m_catalogueNext = !m_catalogueSeen && sameName(name, length, "ArrayData");
        } else if (m_depth == kElementDepth && m_entry) {
            const int index = memberIndex(name, length);
            m_member = index >= 0 && !(m_seen & (1u << index)) ? index : -1; // the first occurrence wins
        }
        return true;
    }
    bool StartObject() { return startContainer(Kind::Object); }
    bool EndObject(rapidjson::SizeType)
    {
        --m_depth;
        if (m_depth == 0 && !m_catalogueSeen) {
            shapeFailure = QStringLiteral("The catalogue has no \"ArrayData\" array");
            return false;
        }
        if (m_depth == kCatalogueDepth && m_entry)
            finishElement();
        return true;
    }
    bool StartArray() { return startContainer(Kind::Array); }
    bool EndArray(rapidjson::SizeType)
    {
        --m_depth;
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
                m_entry = m_arena.create(QString(), QString(), QString(), m_server);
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

    bool scalar(const Ch *text, rapidjson::SizeType length, bool isNumber)
    {
        const int target = beginValue(Kind::Scalar);
        if (target == kStop)
            return false;
        if (target == MediaType) {
            m_entry->MediaType = text ? mediaTypeOf(text, length, isNumber) : 0;
            m_seen |= 1u << MediaType;
        } else if (target >= 0) {
            capture(target, !text ? QString() : isNumber ? numberText(text, length) : textOf(text, length));
        }
        return true;
    }

    // strToIntDef of the value text, without making the text where it is the raw text.
    static qint32 mediaTypeOf(const Ch *text, rapidjson::SizeType length, bool isNumber)
    {
        const QStringView raw(text, qsizetype(length));
        const bool integerText =
            !raw.contains(QLatin1Char('.')) && !raw.contains(QLatin1Char('e')) && !raw.contains(QLatin1Char('E'));
        if (isNumber && !integerText)
            return strToIntDef(numberText(text, length), 0);
        return strToIntDef(raw, 0);
    }

    void capture(int member, QString text)
    {
        if (member == MediaType) {
            m_entry->MediaType = 0; // an object or an array
        } else {
            m_entry->*kFields[std::size_t(member)] = std::move(text);
        }
        m_seen |= 1u << member;
    }

    void finishElement()
    {
        TMovieInfo *entry = std::exchange(m_entry, nullptr);
        if (m_seen == kAllMembers) {
            entries.push_back({entry->MovieTitle, entry}); // shared while the text is in the cache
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

    TUlvoServer *m_server;
    RecordArena<TMovieInfo> &m_arena;
    int m_depth = 0;
    bool m_catalogueNext = false; // the next value at root depth is the first "ArrayData"
    bool m_catalogueSeen = false;
    bool m_inCatalogue = false;
    TMovieInfo *m_entry = nullptr; // the element being read, while no element has failed
    quint32 m_seen = 0;
    int m_member = -1; // member whose value comes next, -1 when it is not wanted
};

} // namespace

QString decodeCatalogueBody(const QByteArray &body)
{
    // A leading byte order mark stays a character (so the JSON text is refused), and a
    // sequence cut off at the end becomes U+FFFD like any other invalid one.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = withWrapRoom(decoder.requiredSpace(body.size()));
    const QChar *end = decoder.appendToBuffer(text.data(), body);
    text.truncate(end - text.constData());
    if (!isAscii(body.constData(), body.size())) // ASCII passes the later steps unchanged
        decodeSecondTime(text);
    return text;
}

QString wrapCatalogue(const QString &answer)
{
    QString wrapped;
    wrapped.reserve(kWrapBefore.size() + answer.size() + kWrapAfter.size());
    wrapped.append(kWrapBefore);
    wrapped.append(answer);
    wrapped.append(kWrapAfter);
    return wrapped;
}

QString wrapCatalogue(QString &&answer)
{
    answer.prepend(kWrapBefore);
    answer.append(kWrapAfter);
    return std::move(answer);
}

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

void parseCatalogue(const QString &wrapped, TUlvoServer *server, RecordArena<TMovieInfo> &arena, TMovieStore &store)
{
    parseCatalogue(QString(wrapped), server, arena, store); // parsed in place, so on a copy of its own
}

void parseCatalogue(QString &&wrapped, TUlvoServer *server, RecordArena<TMovieInfo> &arena, TMovieStore &store)
{
    if (wrapped.startsWith(QChar(0xFEFF)))
        throw platform::PlatformError(QStringLiteral("The catalogue begins with a byte order mark"));
    // Parsed in place (RapidJSON 1.1 also garbles numbers read as UTF-16 text otherwise).
    QString text = std::move(wrapped);
    const qsizetype length = text.size();
    rapidjson::GenericInsituStringStream<Encoding> stream(reinterpret_cast<char16_t *>(text.data()));
    CatalogueHandler handler(server, arena);
    rapidjson::GenericReader<Encoding, Encoding> reader;
    const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
    if (!handler.shapeFailure.isEmpty())
        throw platform::PlatformError(handler.shapeFailure);
    if (result.IsError()) {
        throw platform::PlatformError(QStringLiteral("The catalogue is not valid JSON (%1 at offset %2)")
                                          .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                                          .arg(result.Offset()));
    }
    // The reader takes a NUL for the end of the text: stopping before the real end means the
    // text holds one, and what follows it was never read.
    if (qsizetype(stream.Tell()) != length)
        throw platform::PlatformError(QStringLiteral("The catalogue holds a NUL character"));

    store.reserve(std::size_t(store.Count()) + handler.entries.size());
    for (CatalogueHandler::Complete &complete : handler.entries)
        store.Add(std::move(complete.storeString), complete.entry);
    if (!handler.failure.isEmpty())
        throw platform::PlatformError(handler.failure);
}
