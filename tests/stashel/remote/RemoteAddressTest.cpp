// Which addresses the remote loads accept, and the form in which they read them.
#include "stashel/remote/RemoteAddress.h"

#include <gtest/gtest.h>

#include <optional>

using stashel::RemoteAddress;

namespace {

TEST(RemoteAddressTest, AbsoluteAddressesAndPathsAreReadInTheirAbsoluteForm) {
    struct Case {
        std::string address;
        std::optional<std::string> absolute;
    };
    // The two jar rows differ only in the entry after "!/": a ".." there is refused. The
    // control-character rows (CR LF, tab, 0x7f) cover a web address, a path and another scheme,
    // since each form must refuse them.
    for (const Case& c : {Case{"https://cdn.example/a.png", "https://cdn.example/a.png"},
                          Case{"http://cdn.example/a.png", "http://cdn.example/a.png"},
                          Case{"/data/my part.png", "file:///data/my%20part.png"},
                          Case{"file:///data/a.png", "file:///data/a.png"},
                          Case{"jar:file:///app/base.apk!/assets/a.png", "jar:file:///app/base.apk!/assets/a.png"},
                          Case{"jar:file:///app/base.apk!/../a.png", std::nullopt},
                          // Another scheme goes to the transfer, whose error tells what it cannot fetch.
                          Case{"ftp://cdn.example/a.png", "ftp://cdn.example/a.png"},
                          Case{"content://media/external/1", "content://media/external/1"},
                          // Refused: nothing to fetch, or unsafe.
                          Case{"parts/a.png", std::nullopt}, Case{"https://cdn.example/a\r\nX: y", std::nullopt},
                          Case{"/data/a\tb.png", std::nullopt}, Case{"ftp://cdn.example/\x7f", std::nullopt},
                          Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.address);
        std::string why;
        EXPECT_EQ(RemoteAddress::Absolute(c.address, &why), c.absolute);
        // The reason is filled exactly when the address is refused, so a caller may take an empty
        // reason as acceptance. The string is new for each row, which keeps an earlier reason from
        // leaking in.
        EXPECT_EQ(why.empty(), c.absolute.has_value()) << why;
    }
}

TEST(RemoteAddressTest, OnlyTheExactPrefixIsRemoteAndOnlyTheExactSuffixIsAZip) {
    EXPECT_TRUE(RemoteAddress::IsRemote("https://a/b"));
    EXPECT_FALSE(RemoteAddress::IsRemote("HTTPS://a/b"));
    EXPECT_FALSE(RemoteAddress::IsRemote("http://a/b"));
    EXPECT_TRUE(RemoteAddress::IsZip("https://a/b.zip"));
    EXPECT_FALSE(RemoteAddress::IsZip("https://a/b.ZIP"));
    // The suffix is compared with the end of the whole address, query included, so "?v=1" after
    // ".zip" makes it no zip.
    EXPECT_FALSE(RemoteAddress::IsZip("https://a/b.zip?v=1"));
}

}  // namespace
