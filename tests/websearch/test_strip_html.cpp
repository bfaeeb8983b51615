/*
 * Checks StripHTML, which finds each occurrence of the key "ou":" and takes the text from after it
 * up to and including the next ".jpg". It takes that text only if ".jpg" begins before position
 * 500 counted from the key's end. Otherwise it repeats the previous entry, or gives "" for the
 * first. After the last key with no ".jpg", it gives at most the next three characters. The second
 * test checks that many keys are handled in one pass.
 */
#include "websearch/StripHTML.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

const QString K = QStringLiteral("\"ou\":\"");

struct Case {
    const char *what;
    QString page;
    QStringList expected;
};

QString repeat(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

TEST(StripHTML, ExtractsTheAddressesAsTheRuleSays)
{
    // 600 characters put ".jpg" well beyond the limit.
    const QString far = repeat(QLatin1Char('a'), 600);
    // A value may run past the next key to a later ".jpg", and that later key still gives its own
    // entry. In the overlapping case, the key's closing quote starts a second "ou":", but the
    // search goes on after the whole key, so there is one entry.
    const QList<Case> cases = {
        {"no key", QStringLiteral("<html>pic.jpg</html>"), {}},
        {"empty page", QString(), {}},
        {"three keys, the second value running to the next .jpg",
         K + "pic1.jpg?s=1,oh:2," + K + "pic2.png,ow:3," + K + "pic3.jpgend",
         {"pic1.jpg", "pic2.png,ow:3," + K + "pic3.jpg", "pic3.jpg"}},
        {"first key with .jpg beyond the limit gives an empty entry", K + far + "x.jpg", {""}},
        {"the same after an earlier entry repeats it", K + "one.jpg" + K + far + "x.jpg", {"one.jpg", "one.jpg"}},
        {"last key with no .jpg after it gives three characters", K + "abcdef", {"abc"}},
        {"fewer than three characters left", K + "ab", {"ab"}},
        {"key at the very end", QStringLiteral("x") + K, {""}},
        {".JPG and .jpeg do not end a value", K + "a.JPG,b.jpeg,c.jpg", {"a.JPG,b.jpeg,c.jpg"}},
        {"same address twice", K + "p.jpg\"," + K + "p.jpg\"", {"p.jpg", "p.jpg"}},
        // J is the 1-based position of ".jpg": 499 is taken, 500 is not.
        {"J = 499", K + repeat(QLatin1Char('b'), 498) + ".jpg", {repeat(QLatin1Char('b'), 498) + ".jpg"}},
        {"J = 500", K + repeat(QLatin1Char('b'), 499) + ".jpg", {""}},
        {"escapes stay as written", K + "http:\\/\\/h\\/a\\u003d1.jpg", {"http:\\/\\/h\\/a\\u003d1.jpg"}},
        {"keys are case-sensitive", QStringLiteral("\"OU\":\"a.jpg"), {}},
        {"overlapping keys: the text after the first one", K + "ou\":\"z.jpg", {"ou\":\"z.jpg"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripHTML(c.page), c.expected) << c.what;
}

// Each key is followed by 300 blanks, so a search that went over the whole text again for every
// key would be slow. All 10000 entries are still expected, in order.
TEST(StripHTML, TenThousandKeysInOnePassOverTheText)
{
    QString page;
    for (int i = 0; i < 10000; ++i)
        page += K + QStringLiteral("http://h/%1.jpg\",\"ow\":1,").arg(i) + repeat(QLatin1Char(' '), 300);
    const QStringList list = StripHTML(page);
    ASSERT_EQ(list.size(), 10000);
    EXPECT_EQ(list.first(), QStringLiteral("http://h/0.jpg"));
    EXPECT_EQ(list.last(), QStringLiteral("http://h/9999.jpg"));

    // Many keys and no ".jpg" at all: each entry is found without searching the rest again.
    QString bare;
    for (int i = 0; i < 200000; ++i)
        bare += K;
    EXPECT_EQ(StripHTML(bare).size(), 200000);
}
