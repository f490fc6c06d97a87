// The address check: which texts count as absolute addresses or paths, their absolute forms, and the refusals.
#include "engine/net/AbsoluteAddress.h"

#include <gtest/gtest.h>

using engine::AbsoluteAddress;
using Scheme = AbsoluteAddress::Scheme;

namespace {

// A text with the parts expected from it. For a web address the path is empty; for a file it is
// the decoded path on disk, while the absolute form stays encoded.
struct Accepted {
    std::string text;
    Scheme scheme;
    std::string absolute;
    std::string path;
};

TEST(AbsoluteAddressTest, AcceptsHttpHttpsFileAddressesAndAbsolutePaths) {
    // A plain path is encoded to make its address: in "/data/my pics/100%.png" the space becomes
    // %20 and the percent sign %25, while the path keeps the original characters. A file address
    // goes the other way and has its path decoded. Text that is already an address is kept as
    // written, upper case and "localhost" included.
    const std::vector<Accepted> table{
        {"https://cdn.example.com/avatar/1.png", Scheme::Https, "https://cdn.example.com/avatar/1.png", ""},
        {"https://cdn.example.com/a.png?v=2", Scheme::Https, "https://cdn.example.com/a.png?v=2", ""},
        {"http://127.0.0.1:8080/x.zip", Scheme::Http, "http://127.0.0.1:8080/x.zip", ""},
        {"HTTPS://Example.com/A.PNG", Scheme::Https, "HTTPS://Example.com/A.PNG", ""},
        {"/data/cache/a.png", Scheme::File, "file:///data/cache/a.png", "/data/cache/a.png"},
        {"/data/my pics/100%.png", Scheme::File, "file:///data/my%20pics/100%25.png", "/data/my pics/100%.png"},
        {"file:///data/my%20pics/a.png", Scheme::File, "file:///data/my%20pics/a.png", "/data/my pics/a.png"},
        {"file://localhost/data/a.png", Scheme::File, "file://localhost/data/a.png", "/data/a.png"},
    };
    for (const Accepted& row : table) {
        std::string error;
        auto address = engine::ParseAbsoluteAddress(row.text, &error);
        ASSERT_TRUE(address) << row.text << ": " << error;
        EXPECT_EQ(address->scheme, row.scheme) << row.text;
        EXPECT_EQ(address->absolute, row.absolute) << row.text;
        EXPECT_EQ(address->path, row.path) << row.text;
    }
}

TEST(AbsoluteAddressTest, RefusesEverythingElseWithAText) {
    // The last two rows carry an embedded zero byte and need explicit lengths, or the literal
    // would be cut there: "/data/a" is 7 bytes, the zero 1 and ".png" 4, making 12.
    const std::vector<std::string> table{
        "",
        "a.png",
        "images/a.png",
        "./a.png",
        "../a.png",
        "~/a.png",
        "https://",
        "http//example.com/a.png",
        "https://exa mple.com/a.png",
        "ftp://example.com/a.png",
        "jar:file:///app.apk!/a.png",
        "data:image/png;base64,AAAA",
        "file://otherhost/a.png",
        "C:\\pics\\a.png",
        std::string("/data/a\0.png", 12),
        std::string("https://example.com/\0", 21),
    };
    for (const std::string& text : table) {
        std::string error;
        // Declared outside the macro so that the result can still be examined after the no-throw
        // check.
        std::optional<AbsoluteAddress> address;
        EXPECT_NO_THROW(address = engine::ParseAbsoluteAddress(text, &error)) << text;
        EXPECT_FALSE(address) << text << " gave " << (address ? address->absolute : "");
        EXPECT_FALSE(error.empty()) << text;
    }
    // The error pointer may be left out; a refusal must not depend on having somewhere to write
    // its text.
    EXPECT_FALSE(engine::ParseAbsoluteAddress("a.png"));  // no error text wanted
}

}  // namespace
