// Text codecs: bytes in, text out and back, against known vectors and, for quoted-printable,
// a small decoder written here from RFC 2045 rather than from the encoder.
#include "platform/TextCodecs.h"

#include <QList>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace codecs = platform::codecs;

namespace {

QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

QString units(std::initializer_list<char16_t> codes)
{
    QString s;
    for (char16_t c : codes)
        s.append(QChar(c));
    return s;
}

std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

std::string codes(const QString &text)
{
    std::string out;
    for (QChar c : text)
        out += QString::number(c.unicode(), 16).rightJustified(4, '0').toStdString() + ' ';
    return out;
}

// RFC 2045, 6.7: "=XX" is a byte, "=" at the end of a line is a soft line break, blanks at
// the end of an encoded line are dropped, CR LF is a line break. Nothing else is allowed in
// the encoder's output; std::nullopt marks anything malformed.
std::optional<QByteArray> decodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    const QList<QByteArray> lines = encoded.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        const bool last = n + 1 == lines.size();
        if (!last) {
            if (!line.endsWith('\r'))
                return std::nullopt; // a bare LF on the wire
            line.chop(1);
        }
        while (line.endsWith(' ') || line.endsWith('\t'))
            line.chop(1);
        bool soft = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c != '=') {
                out.append(c);
                continue;
            }
            if (i + 1 == line.size()) {
                soft = true;
                break;
            }
            bool ok = false;
            const int value = line.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok || i + 2 >= line.size() || line.mid(i + 1, 2).toUpper() != line.mid(i + 1, 2))
                return std::nullopt;
            out.append(char(value));
            i += 2;
        }
        if (!last && !soft)
            out.append("\r\n");
    }
    return out;
}

// The strict decoder as it was first written, one sequence at a time, kept here as the
// reference the whole-buffer decoder must agree with on every input.
std::optional<QString> referenceUtf8Strict(const QByteArray &bytes)
{
    QString out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            out.append(QChar(ushort(b0)));
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t min;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + len > n)
            return std::nullopt;
        for (int k = 1; k < len; ++k) {
            const unsigned char b = p[i + k];
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp >= 0x10000) {
            out.append(QChar::highSurrogate(cp));
            out.append(QChar::lowSurrogate(cp));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

// Random byte strings built from the pieces that matter to a UTF-8 decoder: ASCII runs
// (long enough for block-wise paths), NUL, sequences of every length for code points near
// every boundary (surrogates, noncharacters, U+10FFFF and beyond, overlong forms), stray
// and missing continuation bytes, and any byte at all.
QByteArray randomUtf8ish(std::mt19937 &random)
{
    static const char32_t kPoints[] = {0,       0x7F,    0x80,     0x7FF,    0x800,    0xFEFF, 0xD7FF, 0xD800,
                                       0xDBFF,  0xDC00,  0xDFFF,   0xE000,   0xFDD0,   0xFFFE, 0xFFFF, 0x10000,
                                       0x1F600, 0xFFFFF, 0x10FFFF, 0x110000, 0x1FFFFF, 0xE8,   0x20AC, 0x3A9};
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // The form of a code point in len bytes, overlong or out of range when it does not fit.
    const auto encode = [](char32_t cp, int len) {
        QByteArray b;
        if (len == 1)
            return QByteArray(1, char(cp & 0x7F));
        static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8};
        b.append(char(kLead[len] | (cp >> (6 * (len - 1)))));
        for (int k = len - 2; k >= 0; --k)
            b.append(char(0x80 | ((cp >> (6 * k)) & 0x3F)));
        return b;
    };
    QByteArray out;
    const int pieces = pick(12);
    for (int p = 0; p < pieces; ++p) {
        switch (pick(8)) {
        case 0:
            out += QByteArray(pick(40), char('a' + pick(26)));
            break;
        case 1:
            out += char(pick(256));
            break;
        case 2:
            out += char(0x80 | pick(64));
            break;
        case 3: {
            QByteArray seq = encode(kPoints[pick(std::size(kPoints))] + char32_t(pick(3)) - 1, 1 + pick(4));
            seq.chop(1 + pick(int(seq.size()))); // cut short
            out += seq;
            break;
        }
        case 4:
            out += encode(kPoints[pick(std::size(kPoints))], 1 + pick(5)); // any length, overlong too
            break;
        default: {
            const char32_t cp = kPoints[pick(std::size(kPoints))] + char32_t(pick(3)) - 1;
            const int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
            out += encode(cp, len);
            break;
        }
        }
    }
    return out;
}

} // namespace

TEST(TextCodecs, SevenBitAsciiTurnsEverythingAboveIntoQuestionMarks)
{
    EXPECT_EQ(codecs::toAscii7("TOC-TOC"), "TOC-TOC");
    EXPECT_EQ(codecs::toAscii7(units({'a', 0x7F, 0x80, 0xE8, 0x20AC, 0xD83D, 0xDE00, 0})),
              QByteArray("a\x7F?????\0", 8));
    EXPECT_EQ(codecs::fromAscii7(QByteArray("a\x7F\x80\xE8\xFF\0", 6)), units({'a', 0x7F, '?', '?', '?', 0}));
    // Every byte below 0x80 survives both ways; every one above reads as '?'.
    const QString decoded = codecs::fromAscii7(allBytes());
    ASSERT_EQ(decoded.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(decoded[b].unicode(), b < 0x80 ? b : '?') << b;
    EXPECT_EQ(codecs::toAscii7(decoded), allBytes().left(128) + QByteArray(128, '?'));
}

TEST(TextCodecs, TheOneByteFormKeepsUnitsUpToFFAndMakesTheRestQuestionMarks)
{
    const std::pair<QString, QByteArray> cases[] = {
        {"", ""},
        {"12", "12"},
        {"Sal\u00e8", "Sal\xE8"},
        {units({0x00, 0x7F, 0x80, 0xFF}), QByteArray("\0\x7F\x80\xFF", 4)},
        {units({0x100, 0x20AC, 0xFFFD}), "???"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "??"}, // a surrogate pair is two units
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(codecs::toOneByte(text), bytes) << codes(text);
}

TEST(TextCodecs, Windows1252DecodesItsOwnTable)
{
    // 0x80..0x9F of the code page; 0 marks the five bytes it leaves undefined, which read as
    // the control character of the same number.
    const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    const QString decoded = codecs::fromWindows1252(allBytes());
    ASSERT_EQ(decoded.size(), 256);
    for (int b = 0; b < 256; ++b) {
        const char16_t want = b >= 0x80 && b <= 0x9F && high[b - 0x80] ? high[b - 0x80] : char16_t(b);
        EXPECT_EQ(decoded[b].unicode(), want) << "byte " << b;
    }
}

TEST(TextCodecs, Windows1252EncodesBackAndMarksWhatItCannotHold)
{
    EXPECT_EQ(codecs::toWindows1252(codecs::fromWindows1252(allBytes())), allBytes()) << "every byte round-trips";
    const std::pair<QString, QByteArray> cases[] = {
        {units({0x20AC}), "\x80"},
        {units({0x2122}), "\x99"},
        {units({0x0178}), "\x9F"},
        {"Caff\u00e8", "Caff\xE8"},
        {units({0x81, 0x8D, 0x8F, 0x90, 0x9D}), "\x81\x8D\x8F\x90\x9D"}, // the undefined five
        {units({0x80}), "?"},                                            // U+0080 has no byte: 0x80 is the euro sign
        {units({0x9F}), "?"},                                            // likewise: 0x9F is Y with diaeresis
        {units({0x0100}), "?"},
        {units({0xFFFD}), "?"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "??"},
    };
    for (const auto &[text, bytes] : cases)
        EXPECT_EQ(codecs::toWindows1252(text), bytes) << codes(text);
}

TEST(TextCodecs, StrictUtf8AcceptsWellFormedText)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"", ""},
        {QByteArray("a\0b", 3), units({'a', 0, 'b'})},
        {"Caff\xC3\xA8", "Caff\u00e8"},
        {"\xC2\x80", units({0x80})},
        {"\xDF\xBF", units({0x7FF})},
        {"\xE0\xA0\x80", units({0x800})},
        {"\xE2\x82\xAC", units({0x20AC})},
        {"\xED\x9F\xBF", units({0xD7FF})},
        {"\xEE\x80\x80", units({0xE000})},
        {"\xEF\xBF\xBF", units({0xFFFF})},
        {"\xF0\x90\x80\x80", units({0xD800, 0xDC00})},
        {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},
        {"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        {"\xEF\xBB\xBF[]", units({0xFEFF, '[', ']'})}, // a BOM is just U+FEFF
    };
    for (const auto &[bytes, text] : cases) {
        const std::optional<QString> got = codecs::decodeUtf8Strict(bytes);
        ASSERT_TRUE(got.has_value()) << hex(bytes);
        EXPECT_EQ(*got, text) << hex(bytes);
    }
}

TEST(TextCodecs, StrictUtf8RejectsEveryMalformedSequence)
{
    const QByteArray cases[] = {
        "\x80",                     // continuation byte alone
        "a\xBF",                    // continuation byte after ASCII
        "\xC0\x80",                 // overlong NUL
        "\xC1\xBF",                 // overlong 0x7F
        "\xE0\x80\x80",             // overlong three bytes
        "\xE0\x9F\xBF",             // overlong U+07FF
        "\xF0\x80\x80\x80",         // overlong four bytes
        "\xF0\x8F\xBF\xBF",         // overlong U+FFFF
        "\xED\xA0\x80",             // surrogate U+D800
        "\xED\xBF\xBF",             // surrogate U+DFFF
        "\xED\xA0\xBD\xED\xB8\x80", // a surrogate pair written as two sequences
        "\xF4\x90\x80\x80",         // U+110000
        "\xF5\x80\x80\x80",         // lead byte beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",     // five bytes
        "\xFE",
        "\xFF",
        "\xC3", // truncated at the end
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\xC3\x41", // a lead byte followed by ASCII
        "\xE2\x82\x41",
        "ok\xC3\xA8then\xA8", // valid first, broken later
    };
    for (const QByteArray &bytes : cases)
        EXPECT_FALSE(codecs::decodeUtf8Strict(bytes).has_value()) << hex(bytes);
}

TEST(TextCodecs, StrictUtf8DecidesAsTheSequenceBySequenceDecoder)
{
    std::mt19937 random(20250314);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        const QByteArray bytes = randomUtf8ish(random);
        const std::optional<QString> expected = referenceUtf8Strict(bytes);
        const std::optional<QString> got = codecs::decodeUtf8Strict(bytes);
        ASSERT_EQ(got.has_value(), expected.has_value()) << hex(bytes);
        if (expected) {
            ASSERT_EQ(*got, *expected) << hex(bytes);
            ++accepted;
        }
    }
    // Both answers must be well represented, or the comparison proves little.
    EXPECT_GT(accepted, 20000);
    EXPECT_LT(accepted, 180000);
    // Every byte string of up to two bytes, and of three with a lead byte first.
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            QByteArray bytes(1, char(a));
            if (b >= 0)
                bytes.append(char(b));
            ASSERT_EQ(codecs::decodeUtf8Strict(bytes), referenceUtf8Strict(bytes)) << hex(bytes);
            if (a >= 0xE0 && b >= 0x80 && b < 0xC0) {
                for (int c = 0; c < 256; ++c) {
                    const QByteArray three = bytes + char(c);
                    ASSERT_EQ(codecs::decodeUtf8Strict(three), referenceUtf8Strict(three)) << hex(three);
                }
            }
        }
    }
}

TEST(TextCodecs, QuotedPrintableKnownVectors)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"12", "12"},
        {"a=b", "a=3Db"},
        {"Sal\xE8", "Sal=E8"},
        {"trailing ", "trailing=20"},
        {"trailing\t", "trailing=09"},
        {"inner blank", "inner blank"},
        {"blank \r\nnext", "blank=20\r\nnext"},
        {"line\r\nbreak", "line\r\nbreak"},
        {"bare\nLF", "bare=0ALF"},
        {"bare\rCR", "bare=0DCR"},
        {QByteArray("\0\x7F\x80\xFF", 4), "=00=7F=80=FF"},
    };
    for (const auto &[plain, encoded] : cases)
        EXPECT_EQ(codecs::encodeQuotedPrintable(plain), encoded) << hex(plain);
}

TEST(TextCodecs, QuotedPrintableDecodesBackWithShortLinesOfPrintableAscii)
{
    std::mt19937 random(20240611);
    QList<QByteArray> inputs = {
        allBytes(),
        QByteArray(200, 'a'),
        QByteArray(75, 'a') + "=",
        QByteArray(74, 'a') + "\xE8\xE8",
        QByteArray(75, 'a') + " b",
        QByteArray(73, 'a') + " \r\n" + QByteArray(80, ' '),
        QByteArray(300, ' '),
        QByteArray(76, 'x') + "\r\n" + QByteArray(76, 'y'),
    };
    const QByteArray alphabet("ab =\t\r\n\xE8\x01");
    for (int n = 0; n < 200; ++n) {
        QByteArray bytes;
        const int size = int(random() % 400);
        for (int i = 0; i < size; ++i)
            bytes.append(random() % 4 ? alphabet[int(random() % alphabet.size())] : char(random() % 256));
        inputs.append(bytes);
    }
    for (const QByteArray &plain : inputs) {
        const QByteArray encoded = codecs::encodeQuotedPrintable(plain);
        // Hard line breaks are CR LF both ways; a lone CR or LF is a byte like any other.
        EXPECT_EQ(decodeQuotedPrintable(encoded), std::optional<QByteArray>(plain)) << hex(plain);
        for (const QByteArray &line : encoded.split('\n')) {
            const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
            EXPECT_LE(text.size(), 76) << "encoded line too long: " << text.constData();
            for (char c : text)
                EXPECT_TRUE((c >= 33 && c <= 126) || c == ' ' || c == '\t') << "byte " << int(uchar(c));
            EXPECT_FALSE(text.endsWith(' ') || text.endsWith('\t')) << "blank at a line end is lost in transit";
        }
    }
}
