// Where a site's files go in a saved copy: the names written by hand from the layout's rules, the query
// given back by libcurl's own unescaping, and the addresses that must be refused.
#include "capture/SiteLayout.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using capture::SavedNameOf;

std::string PathOf(const std::string& address)
{
    const capture::SavedName name = SavedNameOf(address);
    EXPECT_FALSE(name.path.empty()) << address << ": " << name.refusal;
    return name.path;
}

TEST(SiteLayoutTest, AnAddressGoesWhereTheSiteHadIt)
{
    struct Case {
        const char* address;
        const char* path;
    };
    const Case cases[] = {
        {"http://Games.Example.COM/Flash/Main.swf", "games.example.com/Flash/Main.swf"},
        {"https://example.com:443/a.swf", "example.com/a.swf"},
        {"http://example.com:80/a.swf", "example.com/a.swf"},
        {"http://example.com:8080/a.swf", "example.com:8080/a.swf"},
        {"https://example.com:80/a.swf", "example.com:80/a.swf"},
        {"http://user:secret@example.com/a.swf", "example.com/a.swf"},
        {"http://[::1]:8000/a.swf", "[::1]:8000/a.swf"},
        {"http://example.com", "example.com/index.html"},
        {"http://example.com/games/", "example.com/games/index.html"},
        {"http://example.com/a.swf#frame2", "example.com/a.swf"},
        {"http://example.com//double//slash.swf", "example.com/double/slash.swf"},
        // Escapes decoded, but never into a folder, a query, an escape or a control byte.
        {"http://example.com/my%20game/caf%C3%A9.swf", "example.com/my game/caf\xC3\xA9.swf"},
        {"http://example.com/a%2fb%3Fc%25d%00e.swf", "example.com/a%2Fb%3Fc%25d%00e.swf"},
        {"http://example.com/100%/x\x01y.swf", "example.com/100%25/x%01y.swf"},
        // The query stays in the last name.
        {"http://example.com/get.php?id=7&lang=en", "example.com/get.php?id=7&lang=en"},
        {"http://example.com/?page=2", "example.com/index.html?page=2"},
        {"http://example.com/a.swf?", "example.com/a.swf?"},
        {"http://example.com/a.swf?path=/x/y&v=%2F", "example.com/a.swf?path=%2Fx%2Fy&v=%252F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathOf(c.address), c.path) << c.address;
}

TEST(SiteLayoutTest, TheQueryComesBackByteForByte)
{
    const std::string queries[] = {"id=7", "a=%2F&b=/&c=%25&d=%", "x=\x01\x7f\xff", "", "?=?"};
    for (const std::string& query : queries) {
        const std::string path = PathOf("http://example.com/data.php?" + query);
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string saved = name.substr(name.find('?') + 1);
        int length = 0;
        const std::unique_ptr<char, decltype(&curl_free)> decoded(
            curl_easy_unescape(nullptr, saved.data(), static_cast<int>(saved.size()), &length), &curl_free);
        EXPECT_EQ(std::string(decoded.get(), static_cast<std::size_t>(length)), query);
    }
}

TEST(SiteLayoutTest, NamesTooLongForTheFileSystemAreShortenedApart)
{
    const std::string stem(300, 'n');
    const std::string one = PathOf("http://example.com/" + stem + "1.swf");
    const std::string two = PathOf("http://example.com/" + stem + "2.swf");
    const std::string queried = PathOf("http://example.com/get.php?" + std::string(300, 'q'));
    for (const std::string& path : {one, two, queried}) {
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_LE(name.size(), capture::kLongestSavedName) << name;
        EXPECT_NE(name.find('~'), std::string::npos) << name;
    }
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.ends_with(".swf"));
    EXPECT_TRUE(queried.starts_with("example.com/get.php?qqq"));
    // An escape is never cut in half.
    const std::string escapes = PathOf("http://example.com/a.php?" + std::string(120, '/'));
    const std::string kept = escapes.substr(escapes.find('?') + 1);
    EXPECT_EQ(kept.substr(0, kept.find('~')).size() % 3, 0u) << kept;
}

TEST(SiteLayoutTest, AddressesThatCouldReachOutsideTheCopyAreRefused)
{
    const char* refused[] = {
        "http://example.com/../a.swf",
        "http://example.com/games/%2e%2E/%2E%2e/a.swf",
        "http://example.com/./a.swf",
        "http://example.com/games/..",
        "http://../a.swf",
        "http://./a.swf",
        "http:///etc/passwd",
        "http://%2Fetc/passwd",
        "http://exa\\mple.com/a.swf",
        "http://example.com:8o/a.swf",
        "http://plumeroc-manifest.json/a.swf",
        "file:///etc/passwd",
        "ftp://example.com/a.swf",
        "/etc/passwd",
    };
    for (const char* address : refused) {
        const capture::SavedName name = SavedNameOf(address);
        EXPECT_TRUE(name.path.empty()) << address << " went to " << name.path;
        EXPECT_FALSE(name.refusal.empty()) << address;
    }
    // Dots that are not a whole segment are names like any other.
    EXPECT_EQ(PathOf("http://example.com/..hidden/a..swf"), "example.com/..hidden/a..swf");
    EXPECT_EQ(PathOf("http://example.com/..%2F../a.swf"), "example.com/..%2F../a.swf");
}

} // namespace
