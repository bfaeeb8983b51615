#include "device/CatalogueDecoding.h"

#include "device/CatalogueParser.h"

#include "platform/Memory.h"
#include "platform/TextCodecs.h"
#include "platform/TextHelpers.h"

#include <QStringDecoder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <utility>

namespace {

// The wrap around the answer. The decoded body is laid out with this much room before and
// after it, so that wrapping the decoded text in place moves no character.
constexpr QStringView kWrapBefore = u"{ \"ArrayData\":";
constexpr QStringView kWrapAfter = u" }";

// A string of length n whose buffer has room for the wrap on both sides, and after it the
// room the parser reads into; the caller fills data()[0..n).
QString withWrapRoom(qsizetype n)
{
    QString text(kWrapBefore.size() + n + kWrapAfter.size() + kCatalogueReadAhead, Qt::Uninitialized);
    // A large catalogue's text is a fresh mapping whose first touch costs a page fault per
    // 4 KiB, about a third of the decoding time.
    platform::preferHugePages(text.constData(), text.constData() + text.size());
    text.remove(0, kWrapBefore.size()); // leaves the room at the front of the buffer
    text.truncate(n);
    return text;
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
// it was read from, so the write position never passes the read position. Returns the
// number of units written.
qsizetype decodeSecondTime(QChar *units, qsizetype n)
{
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
    return written;
}

// Where the piece of the body that starts at from ends, at about from + size: right after a
// 7-bit byte, so that no sequence of either decoding spans two pieces (both read a 7-bit
// byte as itself, whatever came before it). A piece without such a byte runs on to the next.
qsizetype pieceEnd(const char *bytes, qsizetype n, qsizetype from, qsizetype size)
{
    if (n - from <= size)
        return n;
    for (qsizetype end = from + size; end > from; --end) {
        if (uchar(bytes[end - 1]) < 0x80)
            return end;
    }
    for (qsizetype end = from + size; end < n; ++end) {
        if (uchar(bytes[end]) < 0x80)
            return end + 1;
    }
    return n;
}

// Both decodings of bytes that begin the body or follow a 7-bit byte, written at out; returns
// the end of what was written. Runs of 7-bit bytes, most of a catalogue, are widened sixteen
// at a time; what lies between them goes through the decoder, from its first byte up to and
// with the first 7-bit byte of the next run, so that (as between pieces) no sequence is cut.
QChar *decodeBoth(QStringDecoder &decoder, const char *bytes, qsizetype n, QChar *out)
{
    qsizetype i = 0;
    while (i < n) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16, out += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            if (_mm_movemask_epi8(block) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
        }
        qsizetype j = i;
        while (j + 16 <= n && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + j))) != 0)
            j += 16;
        j = j + 16 <= n ? j + 1 : n;
#else
        const qsizetype j = n;
#endif
        const QByteArrayView part(bytes + i, j - i);
        QChar *const partOut = out;
        out = decoder.appendToBuffer(out, part);
        if (!platform::isAscii(part)) // ASCII passes the second step unchanged
            out = partOut + decodeSecondTime(partOut, out - partOut);
        i = j;
    }
    return out;
}

// Both decodings, a piece of about pieceBytes at a time; with releaseRead, each piece's
// bytes go back to the system once it is decoded.
QString decodeInPieces(const QByteArray &body, qsizetype pieceBytes, bool releaseRead)
{
    QStringDecoder decoder = catalogueBodyDecoder();
    // No byte gives more than one unit.
    QString text = withWrapRoom(decoder.requiredSpace(body.size()));
    const char *const bytes = body.constData();
    const qsizetype n = body.size();
    QChar *out = text.data();
    for (qsizetype from = 0; from < n;) {
        const qsizetype to = pieceEnd(bytes, n, from, pieceBytes);
        out = decodeBoth(decoder, bytes + from, to - from, out);
        if (releaseRead)
            platform::givePagesBack(bytes + from, bytes + to);
        from = to;
    }
    text.truncate(out - text.constData());
    return text;
}

// A piece of the body decoded at a time: small enough that its bytes and its text are not
// held twice for long, large enough that the loop costs nothing.
constexpr qsizetype kPieceBytes = qsizetype(4) << 20;

} // namespace

QStringDecoder catalogueBodyDecoder()
{
    // A leading byte order mark stays a character (so the JSON text is refused), and a
    // sequence cut off at the end becomes U+FFFD like any other invalid one.
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

QChar *decodeCatalogueBytes(QStringDecoder &decoder, const char *bytes, qsizetype n, QChar *out)
{
    return decodeBoth(decoder, bytes, n, out);
}

QString decodeCatalogueBody(const QByteArray &body)
{
    return decodeInPieces(body, kPieceBytes, false);
}

QString decodeCatalogueBody(QByteArray &&body)
{
    QByteArray bytes = std::exchange(body, QByteArray());
    // Only bytes nobody else holds are given back (a copy shares them).
    const bool ownBytes = bytes.data_ptr().d_ptr() && !bytes.data_ptr().isShared();
    return decodeInPieces(bytes, kPieceBytes, ownBytes);
}

QString decodeCatalogueBodyInPieces(const QByteArray &body, qsizetype pieceBytes)
{
    return decodeInPieces(body, pieceBytes, false);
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

QString wrapCatalogueBeginning(QString &&answerBeginning)
{
    answerBeginning.prepend(kWrapBefore);
    return std::move(answerBeginning);
}
