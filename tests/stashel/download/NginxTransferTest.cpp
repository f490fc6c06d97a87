// Batches against nginx, the plain static server that serves content in production, through each HTTP transport:
// the engine's web request and the worker-thread client. Fresh files, a partial file continued by a range, and files
// whose local bytes are wrong.
#include <filesystem>
#include <map>
#include <random>

#include "DownloadFixture.h"
#include "support/Nginx.h"

using namespace downloadtest;
using namespace stashel;
using Result = DownloadRequest::Result;

namespace {

struct Transport {
    const char* name;
    RequestType type;
};

class NginxTransferTest : public DownloadFixture, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        nginx = std::make_unique<support::Nginx>(dir / "site", dir / "nginx");
    }
    void TearDown() override {
        DownloadFixture::TearDown();
        nginx.reset();
    }
    void ConfigureDownloader(Downloader& d) override { d.requestType = GetParam().type; }

    std::shared_ptr<DownloadContent> Make(const std::string& name, const std::string& expected) {
        return Content(nginx->url(name), name, expected);
    }
    // nginx logs a request a moment after its last byte left; waits until `count` GETs of `name` are logged.
    std::vector<std::string> GetRangesOnceLogged(const std::string& name, size_t count) {
        EXPECT_TRUE(player().RunUntil([&] { return nginx->Ranges("GET", name).size() >= count; }, 10)) << name;
        return nginx->Ranges("GET", name);
    }
    bool webRequest() const { return GetParam().type == RequestType::VantorWebRequest; }

    std::unique_ptr<support::Nginx> nginx;
};

TEST_P(NginxTransferTest, BatchOfFreshContinuedAndReplacedFiles) {
    std::map<std::string, std::string> fresh;
    std::mt19937 random(12);
    fresh["empty.bin"] = "";
    fresh["large.bin"] = Bytes(3 << 20, 'c');  // many reads and writes, sent by sendfile
    for (int i = 0; i < 30; ++i) {
        auto size = std::uniform_int_distribution<size_t>(1, 300000)(random);
        fresh["f" + std::to_string(i) + ".bin"] = Bytes(size, static_cast<char>('a' + i % 20));
    }
    const std::string partial = Bytes(500000, 'p');
    const size_t present = 123457;
    const std::string replaced = Bytes(70000, 'r');

    auto batch = DownloadContentRequestBatch::Create();
    for (auto& [name, bytes] : fresh) {
        Serve(name, bytes);
        batch->AddContent(Make(name, bytes));
    }
    Serve("partial.bin", partial);
    WriteLocal("partial.bin", partial.substr(0, present));
    batch->AddContent(Make("partial.bin", partial));
    // A file of the right size with the wrong bytes: the presence check by hash finds it wrong, and it goes before
    // the transfer (as an update does with a file kept under its plain name), or its size would pass for complete.
    Serve("replaced.bin", replaced);
    WriteLocal("replaced.bin", Bytes(replaced.size(), 'x'));
    auto wrong = Make("replaced.bin", replaced);
    ASSERT_NE(Utility::ComputeHash(LocalPath("replaced.bin")), Md5(replaced));
    wrong->Clear();
    batch->AddContent(wrong);

    batch->SendRequest();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Success) << batch->error();
    EXPECT_EQ(batch->downloadedBytes, batch->downloadSize);
    for (auto& [name, bytes] : fresh) {
        EXPECT_EQ(ReadLocal(name), bytes) << name;
        EXPECT_EQ(GetRangesOnceLogged(name, 1), std::vector<std::string>{""}) << name;
    }
    EXPECT_EQ(ReadLocal("partial.bin"), partial);
    EXPECT_EQ(GetRangesOnceLogged("partial.bin", 1), std::vector<std::string>{"bytes=" + std::to_string(present) + "-"});
    EXPECT_EQ(ReadLocal("replaced.bin"), replaced);
    EXPECT_EQ(GetRangesOnceLogged("replaced.bin", 1), std::vector<std::string>{""});
    for (auto& r : nginx->Requests()) {
        EXPECT_EQ(r.status, r.path == "/partial.bin" && r.method == "GET" ? 206 : 200) << r.method << " " << r.path;
        EXPECT_TRUE(webRequest() || r.method == "GET") << r.method << " " << r.path;
    }
    if (webRequest()) {
        // A resumable transfer asks for the length first.
        EXPECT_EQ(nginx->Ranges("HEAD", "partial.bin").size(), 1u);
    }
}

// The first part on disk is not the server's: the continued file fails its hash, is removed, and the batch's retry
// fetches it whole.
TEST_P(NginxTransferTest, AContinuedFileThatFailsItsHashIsFetchedAgainWhole) {
    const std::string good = Bytes(40000, 'g');
    const std::string file = Bytes(200000, 'f');
    Serve("good.bin", good);
    Serve("corrupt.bin", file);
    WriteLocal("corrupt.bin", Bytes(50000, 'z'));
    auto batch = DownloadContentRequestBatch::Create();
    batch->AddContent(Make("good.bin", good));
    batch->AddContent(Make("corrupt.bin", file));
    batch->SendRequest();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Failed);
    EXPECT_EQ(batch->error(), "Failed to download 1 files.");
    EXPECT_EQ(ReadLocal("good.bin"), good);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("corrupt.bin")));

    batch->Retry();
    ASSERT_TRUE(Run(*batch));
    EXPECT_EQ(batch->result, Result::Success) << batch->error();
    EXPECT_EQ(ReadLocal("corrupt.bin"), file);
    EXPECT_EQ(GetRangesOnceLogged("corrupt.bin", 2), (std::vector<std::string>{"bytes=50000-", ""}));
    EXPECT_EQ(GetRangesOnceLogged("good.bin", 1).size(), 1u);  // not fetched again
}

INSTANTIATE_TEST_SUITE_P(Transports, NginxTransferTest,
                         ::testing::Values(Transport{"WebRequest", RequestType::VantorWebRequest},
                                           Transport{"WorkerHttp", RequestType::HttpWebRequest}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
