// The local service's content answers to ranged requests, both when the library sends the body and when the service
// sends it itself (slow or cut bodies).
#include "tools/devserver/DevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/Files.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t kSize = 262144;

// A range that starts at or past the end of the file is none of its bytes: 416 with the file's length.
TEST(DevServerTest, ARangeAtOrPastTheEndIsNotSatisfiable) {
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {"bytes=0-", 206, "bytes 0-262143/262144", kSize},
        {"bytes=262143-", 206, "bytes 262143-262143/262144", 1},
        {"bytes=262144-", 416, "bytes */262144", 0},
        {"bytes=262145-", 416, "bytes */262144", 0},
    };
    support::TempDir dir;
    std::filesystem::create_directories(dir / "cdn");
    ASSERT_TRUE(engine::WriteFileAtomically(dir / "cdn" / "file.bin", std::string(kSize, 'x')));
    for (const int slowMs : {0, 1}) {
        devserver::DevServerOptions options;
        options.content = dir / "cdn";
        options.state = dir / "state";
        options.slowMs = slowMs;
        devserver::DevServer server(options);
        httplib::Client client(server.httpAddress());
        for (const auto& c : cases) {
            const std::string name = c.range + (slowMs ? " (sent by the service)" : " (sent by the library)");
            auto answer = client.Get("/cdn/file.bin", {{"Range", c.range}});
            ASSERT_TRUE(answer) << name;
            EXPECT_EQ(answer->status, c.status) << name;
            EXPECT_EQ(answer->get_header_value("Content-Range"), c.contentRange) << name;
            if (c.status == 206) {
                EXPECT_EQ(answer->body.size(), c.bytes) << name;
            }
        }
    }
}

}  // namespace
