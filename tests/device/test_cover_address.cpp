// The cover's address, and the picture names that are never asked for.
#include "device/CoverAddress.h"

#include <gtest/gtest.h>

TEST(CoverAddress, TheNameIsEncodedInTheCoversFolderOfTheEntrysDevice)
{
    // A space in the name becomes %20, and the address goes in unchanged.
    EXPECT_EQ(coverUrl(QStringLiteral("192.168.1.20"), QStringLiteral("Blue Sky.jpg")),
              QStringLiteral("http://192.168.1.20/ulvo/img/repo/norm/Blue%20Sky.jpg"));
    EXPECT_EQ(coverUrl(QStringLiteral("10.0.0.7"), QStringLiteral("Generic.jpg")),
              QStringLiteral("http://10.0.0.7/ulvo/img/repo/norm/Generic.jpg"));
}

TEST(CoverAddress, ANameWithADotSegmentIsRefused)
{
    // Decoding repeats: "%252e" gives "%2e", then ".". Malformed escapes such as "%2" or "%zz"
    // stay text, and an empty name or a lone / holds no dot piece. A name still encoded past the
    // deepest decoding checked is refused even if harmless, as "%25252525252ejpg" against
    // "%2ejpg".
    const std::pair<QString, bool> cases[] = {
        // Dot segments, plain.
        {QStringLiteral("../../../../etc/passwd"), true},
        {QStringLiteral(".."), true},
        {QStringLiteral("."), true},
        {QStringLiteral("./Generic.jpg"), true},
        {QStringLiteral("a/./b.jpg"), true},
        {QStringLiteral("a/.."), true},
        {QStringLiteral("a/."), true},
        {QStringLiteral("sub/../../x.jpg"), true},
        {QStringLiteral("..\\..\\boot.ini"), true},
        {QStringLiteral("a\\.\\b.jpg"), true},
        {QStringLiteral("a/..\\b.jpg"), true},
        // Percent-encoded dots and separators, either case, and encoded twice.
        {QStringLiteral("%2e%2E/etc/passwd"), true},
        {QStringLiteral("%2E%2e%2fetc%2fpasswd"), true},
        {QStringLiteral("..%2fetc"), true},
        {QStringLiteral("..%5Cboot.ini"), true},
        {QStringLiteral("a%5c%2e%5cb.jpg"), true},
        {QStringLiteral(".%2e/x"), true},
        {QStringLiteral("%252e%252e/x"), true},
        {QStringLiteral("%25252e%25252e%25252fx"), true},
        // Encoded more deeply than any server decodes: refused all the same.
        {QStringLiteral("%25252525252e%25252525252e/x"), true},
        {QStringLiteral("%25252525252ejpg"), true},
        // Names as devices make them: asked for as today.
        {QStringLiteral("Generic.jpg"), false},
        {QStringLiteral("Blue Sky.jpg"), false},
        {QStringLiteral("..jpg"), false},
        {QStringLiteral("a..b.jpg"), false},
        {QStringLiteral(".hidden.jpg"), false},
        {QStringLiteral("sub/cover.jpg"), false},
        {QStringLiteral("..."), false},
        {QStringLiteral(".. "), false},
        {QStringLiteral("a/.../b"), false},
        {QStringLiteral("50% off.jpg"), false},
        {QStringLiteral("%2"), false},
        {QStringLiteral("%zz.jpg"), false},
        {QStringLiteral("%2e%2e%2e"), false},
        {QStringLiteral("%2ejpg"), false},
        {QString(), false},
        {QStringLiteral("/"), false},
    };
    // The name is streamed into the failure message so the failing entry can be seen.
    for (const auto &[name, refused] : cases)
        EXPECT_EQ(hasDotSegment(name), refused) << name.toStdString();
}
