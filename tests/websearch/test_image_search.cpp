/*
 * Checks the helpers that build an image-search request: the search text percent-encoded into one
 * query value, the full address with its fixed keys, the host and extra CA file read from
 * environment variables, the option sets for the page and picture clients, and the error text.
 * Each test stands alone, and the environment test relies on each ScopedEnv holding its variable
 * only until the end of its scope.
 */
#include "websearch/ImageSearch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

TEST(ImageSearch, TheSearchTextIsOneQueryValue)
{
    // Space, "#", "&", "=", "+" and "%" are encoded so the text cannot split or end the query,
    // non-ASCII goes as UTF-8 bytes (è as %C3%A8, the four-byte emoji as four escapes), and
    // control characters are encoded too; the characters in "keep ?/:,.-_~!$'()" stay as written,
    // so only the space changes there.
    const QList<QPair<QString, QString>> cases = {
        {"Il Postino LOCANDINA", "Il%20Postino%20LOCANDINA"},
        {"No#5", "No%235"},
        {"A&B", "A%26B"},
        {"a=b+c", "a%3Db%2Bc"},
        {"100%", "100%25"},
        {QStringLiteral("Perch\u00e8"), "Perch%C3%A8"},
        {QStringLiteral("\U0001F3AC"), "%F0%9F%8E%AC"},
        {"*<>\"{}|\\^[]`", "%2A%3C%3E%22%7B%7D%7C%5C%5E%5B%5D%60"},
        {QStringLiteral("tab\tnl\n\x7F"), "tab%09nl%0A%7F"},
        {"keep ?/:,.-_~!$'()", "keep%20?/:,.-_~!$'()"},
        {"", ""},
    };
    for (const auto &[text, encoded] : cases)
        EXPECT_EQ(websearch::encodeSearchText(text), encoded) << text.toStdString();
}

TEST(ImageSearch, TheAddressCarriesTheFixedKeys)
{
    EXPECT_EQ(websearch::searchAddress(QStringLiteral("127.0.0.1:8443"), QStringLiteral("A&B")),
              QStringLiteral("https://127.0.0.1:8443/search?q=A%26B&espv=2&rlz=1C1GIGM_enIT532IT532&biw=1207&bih=998"
                             "&source=lnms&tbm=isch"));
}

TEST(ImageSearch, HostAndExtraCaComeFromTheEnvironment)
{
    {
        // With nullptr for both variables, the defaults are expected: the default host and no
        // extra CA file.
        ScopedEnv host(websearch::kImageSearchHostVariable, nullptr);
        ScopedEnv ca(websearch::kExtraCaFileVariable, nullptr);
        EXPECT_EQ(websearch::imageSearchHost(), websearch::kDefaultImageSearchHost);
        EXPECT_EQ(websearch::extraCaFile(), QString());
        EXPECT_EQ(websearch::pageClientOptions().extraCaFile, QString());
    }
    // These are set after the inner scope has ended, so both the host and pageClientOptions() must
    // read the environment at the time of the call.
    ScopedEnv host(websearch::kImageSearchHostVariable, "search.test:9443");
    ScopedEnv ca(websearch::kExtraCaFileVariable, "/etc/x/ca.pem");
    EXPECT_EQ(websearch::imageSearchHost(), QStringLiteral("search.test:9443"));
    EXPECT_EQ(websearch::pageClientOptions().extraCaFile, QStringLiteral("/etc/x/ca.pem"));
}

TEST(ImageSearch, ClientSettings)
{
    // The page client allows only https, for the first request and for redirects alike, follows up
    // to 15 redirects, verifies the peer and requires TLS 1.2 or later.
    const auto page = websearch::pageClientOptions();
    EXPECT_EQ(page.allowedProtocols, QStringLiteral("https"));
    EXPECT_EQ(page.redirectProtocols, QStringLiteral("https"));
    EXPECT_EQ(page.maxRedirects, 15);
    EXPECT_TRUE(page.verifyPeer);
    EXPECT_TRUE(page.tls12OrLater);
    EXPECT_GT(page.limits.maxBodyBytes, 0);
    EXPECT_GT(page.limits.totalSeconds, 0);
    EXPECT_GT(page.limits.lowSpeedBytesPerSecond, 1); // a page dripping a byte a second ends

    // The picture client allows only plain http, follows no redirect and sends this exact user
    // agent; no low-speed bound is asserted for it.
    const auto picture = websearch::pictureClientOptions();
    EXPECT_EQ(picture.allowedProtocols, QStringLiteral("http"));
    EXPECT_EQ(picture.maxRedirects, 0);
    EXPECT_EQ(picture.userAgent, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_GT(picture.limits.maxBodyBytes, 0);
    EXPECT_GT(picture.limits.totalSeconds, 0);
}

TEST(ImageSearch, ErrorTextCarriesTheStatus)
{
    // The status goes after the text in parentheses, and -1, a failure with no HTTP status,
    // appears as "(-1)".
    EXPECT_EQ(websearch::downloadErrorText(QStringLiteral("HTTP/1.1 404 Not Found"), 404),
              QStringLiteral("HTTP/1.1 404 Not Found (404)"));
    EXPECT_EQ(websearch::downloadErrorText(QStringLiteral("Connection refused"), -1),
              QStringLiteral("Connection refused (-1)"));
}
