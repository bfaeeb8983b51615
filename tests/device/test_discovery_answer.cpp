/*
 * Checks the pieces that turn a text answer from a discovery probe into a listed device.
 * cutAndGetToChar peels off one ';'-separated field at a time, and parseDiscoveryAnswer uses it to
 * fill id, version and name and to decide whether the answer is listed. ulvoItemText then formats
 * a parsed answer with the sender's address. broadcastAddressFor derives the address a probe is
 * sent to from a local address. The cases pin down behaviour on empty, malformed, oversized and
 * random input.
 */
#include "device/DiscoveryAnswer.h"
#include "platform/TextCodecs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

namespace {

TEST(CutAndGetToChar, CutsAtTheFirstDelimiter)
{
    struct Case {
        QString text;
        QString head;
        QString rest;
    };
    // A missing delimiter yields an empty head and leaves the text as it was, so a later cut sees
    // the same text again.
    const Case cases[] = {
        {"A7;3;Sala", "A7", "3;Sala"},
        {";3;Sala", "", "3;Sala"}, // delimiter first: empty head, text loses one character
        {"Sala", "", "Sala"},      // no delimiter: empty head, text unchanged
        {"Sala;", "Sala", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        QString text = c.text;
        EXPECT_EQ(cutAndGetToChar(text, QLatin1Char(';')), c.head) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(ParseDiscoveryAnswer, Fields)
{
    struct Case {
        QString text;
        bool listed;
        QString id;
        qint32 version;
        QString name;
    };
    // The answer must start with the exact tag; longer tags such as "ULVOSYSTEMX" also pass. The
    // id is trimmed, and an empty one leaves the answer unlisted while version and name are still
    // filled. The version is trimmed and read as a qint32: empty, non-numeric or overflowing text
    // gives -1. The name is everything after the third separator, untrimmed.
    const Case cases[] = {
        {"ULVOSYSTEM;A7;3;Sala", true, "A7", 3, "Sala"},
        {"ULVOSYSTEM;A7;3", true, "A7", -1, "3"}, // two separators: the version field is cut empty
        {"ULVOSYSTEM;A7;x;Sala", true, "A7", -1, "Sala"},
        {"ULVOSYSTEM;A7;;Sala", true, "A7", -1, "Sala"},
        {"ULVOSYSTEM;A7; 12 ;Sala", true, "A7", 12, "Sala"},
        {"ULVOSYSTEM;A7;-5;Sala", true, "A7", -5, "Sala"},
        {"ULVOSYSTEM;A7;99999999999;Sala", true, "A7", -1, "Sala"},
        {"ULVOSYSTEM;  A7 ;3;Sala", true, "A7", 3, "Sala"},
        {"ULVOSYSTEM;A 7;3;Sala", true, "A 7", 3, "Sala"},
        {"ULVOSYSTEM;A7;3; Sala;Nord", true, "A7", 3, " Sala;Nord"},
        {"ULVOSYSTEM;A7;3;Sala\r\n", true, "A7", 3, "Sala\r\n"},
        {"ULVOSYSTEM;A7;3;", true, "A7", 3, ""},
        {"ULVOSYSTEMX;A7;3;Sala", true, "A7", 3, "Sala"},
        {" ULVOSYSTEMX ;A7;3;Sala", false, "", -1, ""},
        {"ulvosystem;A7;3;Sala", false, "", -1, ""},
        {" ULVOSYSTEM;A7;3;Sala", false, "", -1, ""},
        {"ULVOSYSTEM;;3;Sala", false, "", 3, "Sala"},
        {"ULVOSYSTEM; \t ;3;Sala", false, "", 3, "Sala"},
        {"ULVOSYSTEM", false, "", -1, "ULVOSYSTEM"}, // no separator at all: every cut is empty
        {"ULVOSYSTE", false, "", -1, ""},
        {"TOC-TOC", false, "", -1, ""},
        {"", false, "", -1, ""},
    };
    for (const Case &c : cases) {
        TDiscoveryAnswer answer;
        EXPECT_EQ(parseDiscoveryAnswer(c.text, answer), c.listed) << c.text.toStdString();
        // Fields are checked only for texts that start with the tag; others are just reported as
        // not listed.
        if (!c.text.startsWith(QStringLiteral("ULVOSYSTEM")))
            continue;
        EXPECT_EQ(answer.id, c.id) << c.text.toStdString();
        EXPECT_EQ(answer.version, c.version) << c.text.toStdString();
        EXPECT_EQ(answer.name, c.name) << c.text.toStdString();
    }
}

TEST(ParseDiscoveryAnswer, LongAnswersWithoutSeparatorAreIgnored)
{
    // 8192 characters with the tag but no ';' make every cut empty, so the id stays empty and
    // nothing is listed.
    const QString longAnswer = QStringLiteral("ULVOSYSTEM") + QString(8192 - 10, QLatin1Char('x'));
    TDiscoveryAnswer answer;
    EXPECT_FALSE(parseDiscoveryAnswer(longAnswer, answer));
    EXPECT_TRUE(answer.id.isEmpty());
}

TEST(ParseDiscoveryAnswer, NoiseNeverCrashes)
{
    // The fixed seed 1234 makes the 200 rounds repeatable. Odd rounds get the tag at the start so
    // the parser goes past the tag check.
    QRandomGenerator random(1234);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(8192, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        if (round % 2)
            bytes.replace(0, 10, "ULVOSYSTEM");
        TDiscoveryAnswer answer;
        if (parseDiscoveryAnswer(platform::codecs::fromAscii7(bytes), answer)) {
            EXPECT_FALSE(answer.id.isEmpty());
        }
    }
}

TEST(UlvoItemText, NameAddressAndIdentifier)
{
    TDiscoveryAnswer answer;
    ASSERT_TRUE(parseDiscoveryAnswer(QStringLiteral("ULVOSYSTEM;A7;3;Sala"), answer));
    EXPECT_EQ(ulvoItemText(answer, QStringLiteral("192.168.1.20")), QStringLiteral("Sala (192.168.1.20-A7)"));
    // The same answer object is parsed again; the id loses its spaces, but the name keeps its
    // leading space and its inner ';'.
    ASSERT_TRUE(parseDiscoveryAnswer(QStringLiteral("ULVOSYSTEM; A7 ;3; Sala;Nord"), answer));
    EXPECT_EQ(ulvoItemText(answer, QStringLiteral("10.0.0.2")), QStringLiteral(" Sala;Nord (10.0.0.2-A7)"));
}

TEST(BroadcastAddressFor, LastDotPlus255)
{
    // The text after the last '.' is replaced by "255", and a text with no dot becomes just "255".
    // Example: "fe80::1" has no dot, so it gives "255".
    const std::pair<QString, QString> cases[] = {
        {"192.168.1.20", "192.168.1.255"},
        {"10.0.5.7", "10.0.5.255"},
        {"127.0.0.1", "127.0.0.255"},
        {"fe80::1", "255"},
        {"::ffff:10.1.2.3", "::ffff:10.1.2.255"},
        {"host.", "host.255"},
        {"", "255"},
    };
    for (const auto &[address, broadcast] : cases)
        EXPECT_EQ(broadcastAddressFor(address), broadcast) << address.toStdString();
}

} // namespace
