// The folders the environment gives: the temporary folder's fallbacks and the home folder.
#include "platform/Environment.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One environment setup: nullptr unsets a variable, while "" sets it to an empty value, and
// expected is what tempFolder() must return.
struct TempCase {
    const char *tmpdir; // nullptr: unset
    const char *tmp;
    const char *temp;
    const char *expected;
};

// Shows each variable quoted, or as unset, so a failing case tells an empty value apart from a
// missing one.
void PrintTo(const TempCase &c, std::ostream *out)
{
    const auto shown = [](const char *v) { return v ? "\"" + std::string(v) + "\"" : std::string("unset"); };
    *out << "TMPDIR " << shown(c.tmpdir) << ", TMP " << shown(c.tmp) << ", TEMP " << shown(c.temp);
}

class TempFolder : public testing::TestWithParam<TempCase> {};

TEST_P(TempFolder, IsTheFirstNonEmptyVariableElseSlashTmp)
{
    const TempCase &c = GetParam();
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    ScopedEnv tmp("TMP", c.tmp);
    ScopedEnv temp("TEMP", c.temp);
    // The expected text is decoded as UTF-8, so the non-ASCII case compares real characters.
    EXPECT_EQ(platform::tempFolder(), QString::fromUtf8(c.expected));
}

// The last case shows the value is returned unchanged: the space, the non-ASCII letter and the
// trailing slash are all kept.
INSTANTIATE_TEST_SUITE_P(Environment, TempFolder,
                         testing::Values(TempCase{"/a", "/b", "/c", "/a"},       // TMPDIR first
                                         TempCase{"", "/b", "/c", "/b"},         // an empty one is passed over
                                         TempCase{nullptr, nullptr, "/c", "/c"}, // TEMP last
                                         TempCase{"", "", "", "/tmp"},           // none set: /tmp
                                         TempCase{nullptr, nullptr, nullptr, "/tmp"},
                                         TempCase{"/a b/ü/", nullptr, nullptr, "/a b/ü/"})); // taken as it is

TEST(Environment, HomeFolderIsHomeAsItIs)
{
    {
        ScopedEnv home("HOME", "/home/ü ser/");
        EXPECT_EQ(platform::homeFolder(), QStringLiteral("/home/ü ser/"));
    }
    // With HOME unset the result is an empty string; no fallback folder is given.
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(platform::homeFolder(), QString());
}

} // namespace
