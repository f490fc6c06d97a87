// The faults of a bad network and a bad server, for each transport: the engine's web request over HTTP, and the
// worker-thread client over HTTP and over FTP. A download that reports success must have produced the expected file.
#include <filesystem>

#include "DownloadFixture.h"
#include "engine/scene/Component.h"
#include "support/Archives.h"
#include "support/FtpServer.h"

using namespace downloadtest;
using namespace stashel;
using support::Script;
using Result = DownloadRequest::Result;
using Status = DownloadRequest::Status;

namespace {

struct Transport {
    const char* name;
    RequestType type;
    bool ftp;
};

class TransferFaultTest : public DownloadFixture, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        if (GetParam().ftp) ftp = std::make_unique<support::FtpServer>(dir / "site", dir / "ftp");
    }
    void TearDown() override {
        DownloadFixture::TearDown();
        ftp.reset();
    }
    void ConfigureDownloader(Downloader& d) override { d.requestType = GetParam().type; }

    bool http() const { return !GetParam().ftp; }
    bool webRequest() const { return GetParam().type == RequestType::VantorWebRequest; }
    std::string Url(const std::string& name) { return http() ? server->url(name) : ftp->url(name); }
    std::shared_ptr<DownloadContent> Make(const std::string& name, const std::string& expected, bool hash = true) {
        return Content(Url(name), name, expected, hash);
    }
    Downloader::Transfer Download(const std::shared_ptr<DownloadContent>& content) {
        auto transfer = Downloader::DownloadAsync(content);
        EXPECT_TRUE(Run(*transfer));
        return transfer;
    }
    void DropAfter(const std::string& name, size_t bytes) {
        if (http()) server->SetScript(name, Script{.closeAfter = bytes});
        else ftp->DropAfter(name, bytes);
    }
    void Stall(const std::string& name) {
        if (http()) server->SetScript(name, Script{.stall = true});
        else ftp->Stall(name);
    }
    void Slow(const std::string& name) {
        if (http()) server->SetScript(name, Script{.chunkDelay = std::chrono::milliseconds(2), .chunkSize = 1024});
        else ftp->Slow(name, 2);
    }
    void Heal() {
        server->ClearScripts();
        if (ftp) ftp->ClearFaults();
    }
    bool LocalExists(const std::string& name) { return std::filesystem::exists(LocalPath(name)); }

    const std::string file = Bytes(20000);
    std::unique_ptr<support::FtpServer> ftp;
};

TEST_P(TransferFaultTest, PartialFileIsContinued) {
    Serve("f.bin", file);
    WriteLocal("f.bin", file.substr(0, 3000));
    auto transfer = Download(Make("f.bin", file));
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    EXPECT_EQ(transfer->downloadedBytes, file.size());
    EXPECT_FLOAT_EQ(transfer->progress, 1.0f);
    if (http()) {
        EXPECT_EQ(GetRanges("f.bin"), std::vector<std::string>{"bytes=3000-"});
    }
    if (webRequest()) {
        EXPECT_EQ(server->Count("HEAD", "f.bin"), 1u);
    }
}

// Faults that only HTTP has (an FTP restart offset is never ignored, and FTP has no length request).
class HttpFaultTest : public TransferFaultTest {};

TEST_P(HttpFaultTest, IgnoredRangeReplacesTheFile) {
    Serve("f.bin", file);
    server->SetScript("f.bin", Script{.ranges = Script::Ranges::Ignore});
    WriteLocal("f.bin", file.substr(0, 3000));
    auto transfer = Download(Make("f.bin", file));
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    EXPECT_EQ(transfer->downloadedBytes, file.size());
}

// A local file longer than the listed size is never taken for complete, nor continued past its end: it is
// replaced from its first byte in the same transfer.
TEST_P(TransferFaultTest, LocalFileLongerThanListedIsReplacedFromItsStart) {
    Serve("f.bin", file);
    WriteLocal("f.bin", file + "trailing junk");
    auto content = Make("f.bin", file);
    auto transfer = Download(content);
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    EXPECT_EQ(content->status, DownloadContent::Status::Downloaded);
    if (http()) {
        EXPECT_EQ(GetRanges("f.bin"), std::vector<std::string>{""});  // one request, from byte 0
    }
}

TEST_P(TransferFaultTest, DroppedConnectionKeepsThePartForARetry) {
    Serve("f.bin", file);
    DropAfter("f.bin", 4000);
    auto transfer = Download(Make("f.bin", file));
    EXPECT_EQ(transfer->result, Result::Failed);
    EXPECT_FALSE(transfer->error().empty());
    // Everything that arrived before the drop is on disk, so the retry continues from there.
    auto part = ReadLocal("f.bin").value_or("");
    EXPECT_EQ(part, file.substr(0, 4000));
    Heal();
    transfer->Retry();
    EXPECT_EQ(transfer->status, Status::Wait);
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    if (http()) {
        EXPECT_EQ(GetRanges("f.bin").back(), "bytes=4000-");
    }
}

// A device with no room left ends the transfer with the out-of-memory text, which the update answers with its
// notice instead of the retry dialog. The device fills up after 4096 bytes of the file.
TEST_P(TransferFaultTest, AFullDeviceEndsWithTheOutOfMemoryText) {
    Serve("f.bin", file);
    auto content = Make("f.bin", file);
    Downloader::Transfer transfer;
    {
        support::FileSizeLimit full(4096);
        transfer = Download(content);
    }
    EXPECT_EQ(transfer->result, Result::Failed);
    EXPECT_NE(transfer->error().find("System out of memory"), std::string::npos) << transfer->error();
}

// A link planted at the save path, or in its place on the way there, is never followed: nothing outside the
// download folder is measured, continued, cut or written, and the file is fetched whole into a file of its own.
TEST_P(TransferFaultTest, ALinkAtTheSavePathIsReplacedNeverFollowed) {
    namespace fs = std::filesystem;
    const fs::path outside = dir / "outside";
    struct Case {
        const char* name;
        std::string outsideBytes;
        bool linkedFolder;  // the link stands in a folder's place on the way, not at the file's
    };
    std::vector<Case> cases = {
        {"shorter.bin", Bytes(37, 'z'), false},
        {"longer.bin", Bytes(30000, 'z'), false},
        {"inside.bin", Bytes(37, 'z'), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.linkedFolder ? std::string("linked/") + c.name : c.name;
        fs::create_directories(dir / "site" / "linked");
        Serve(name, file);
        ASSERT_TRUE(engine::WriteFileAtomically(outside / c.name, c.outsideBytes));
        const fs::path savePath = fs::path(Assets::DownloadDataPath()) / name;
        fs::create_directories(fs::path(Assets::DownloadDataPath()));
        if (c.linkedFolder) fs::create_symlink(outside, savePath.parent_path());
        else fs::create_symlink(outside / c.name, savePath);
        auto content = DownloadContent::Get(Url(name), savePath.string(), Md5(file), file.size(), false);
        auto transfer = Download(content);
        EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
        EXPECT_EQ(engine::ReadFile(outside / c.name), c.outsideBytes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(savePath)));
        EXPECT_EQ(engine::ReadFile(savePath), file);
        if (http()) {
            EXPECT_EQ(GetRanges(name), std::vector<std::string>{""});  // fetched whole, never continued
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 3);
}

TEST_P(TransferFaultTest, WrongBytesOfTheRightLengthAreDropped) {
    std::string other = Bytes(file.size(), 'k');
    Serve("f.bin", other);
    auto transfer = Download(Make("f.bin", file));
    EXPECT_EQ(transfer->result, Result::Failed);
    EXPECT_EQ(transfer->error(), "Download hash " + Md5(other) + " mismatch to " + Md5(file));
    EXPECT_FALSE(LocalExists("f.bin"));
    // So the next start fetches it again instead of taking a file of the right size for complete.
    Serve("f.bin", file);
    transfer->Retry();
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
}

TEST_P(TransferFaultTest, ServerFileShorterOrLongerThanListedFails) {
    struct Case {
        const char* name;
        std::string served;
        bool hash;
        std::string error;  // empty: any
    };
    std::vector<Case> cases = {
        {"shorter.bin", file.substr(0, 7000), true, ""},
        {"shorter-nohash.bin", file.substr(0, 7000), false, "Download size 7000 mismatch to 20000"},
        {"longer.bin", file + Bytes(3000, 'q'), true, ""},
        {"longer-nohash.bin", file + Bytes(3000, 'q'), false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Serve(name, c.served);
        auto transfer = Download(Make(name, file, c.hash));
        EXPECT_EQ(transfer->result, Result::Failed);
        if (!c.error.empty()) {
            EXPECT_EQ(transfer->error(), c.error);
        }
        // Never left at the listed size, which the next start would take for complete.
        EXPECT_LT(ReadLocal(name).value_or("").size(), file.size()) << transfer->error();
        EXPECT_EQ(file.substr(0, ReadLocal(name).value_or("").size()), ReadLocal(name).value_or(""));
    }
}

TEST_P(HttpFaultTest, HeadLengthIsTrustedOnlyForTheExpectedSize) {
    struct Case {
        const char* name;
        Script script;
        std::vector<std::string> webRequestRanges;  // what the default transport asks for
    };
    std::vector<Case> cases = {
        {"nolength.bin", Script{.headLength = Script::HeadLength::Missing}, {""}},
        {"equal.bin", Script{.headLength = Script::HeadLength::Wrong, .wrongLength = 3000},
         {""}},
        {"larger.bin", Script{.headLength = Script::HeadLength::Wrong, .wrongLength = 90000},
         {"bytes=3000-"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Serve(name, file);
        server->SetScript(name, c.script);
        WriteLocal(name, file.substr(0, 3000));
        auto transfer = Download(Make(name, file));
        EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
        EXPECT_EQ(transfer->error(), "");
        EXPECT_EQ(ReadLocal(name), file);
        if (webRequest()) {
            EXPECT_EQ(GetRanges(name), c.webRequestRanges);
        }
    }
}

TEST_P(TransferFaultTest, ErrorStatusFailsAndNeverReachesTheFile) {
    Serve("e.bin", file);
    WriteLocal("e.bin", file.substr(0, 3000));
    WriteLocal("missing.bin", file.substr(0, 3000));
    if (http()) server->SetScript("e.bin", Script{.getStatus = 500});
    else ftp->DropAfter("e.bin", 0);
    auto missing = Download(Make("missing.bin", file));
    auto failing = Download(Make("e.bin", file));
    EXPECT_EQ(missing->result, Result::Failed);
    EXPECT_EQ(failing->result, Result::Failed);
    if (http()) {
        EXPECT_NE(missing->error().find("404"), std::string::npos) << missing->error();
        EXPECT_NE(failing->error().find("500"), std::string::npos) << failing->error();
    }
    EXPECT_EQ(ReadLocal("missing.bin"), file.substr(0, 3000));
    EXPECT_EQ(ReadLocal("e.bin"), file.substr(0, 3000));
}

TEST_P(TransferFaultTest, StalledBodyEndsAsAFailure) {
    engine::NetworkSettings::stallTimeoutSeconds = 0.3;
    Serve("f.bin", file);
    Stall("f.bin");
    auto transfer = Download(Make("f.bin", file));
    EXPECT_EQ(transfer->result, Result::Failed);
    // The head came, then nothing: its bytes are all the stall time saw.
    EXPECT_TRUE(transfer->error().starts_with("Only ")) << transfer->error();
    EXPECT_TRUE(transfer->error().ends_with(" bytes received in 0.3 seconds")) << transfer->error();
}

TEST_P(TransferFaultTest, PauseHoldsAndResumeFinishesTheFile) {
    // A body that takes about half a second, so that the pause surely comes while it runs, even on a busy machine.
    const std::string file = Bytes(256 * 1024);
    Serve("f.bin", file);
    Slow("f.bin");
    auto transfer = Downloader::DownloadAsync(Make("f.bin", file));
    // Some bytes on disk, so that the resume has a part to continue.
    ASSERT_TRUE(player().RunUntil([&] { return ReadLocal("f.bin").value_or("").size() > 0; }));
    Downloader::Pause();
    Downloader::Pause();  // twice acts once
    EXPECT_EQ(transfer->status, Status::Paused);
    EXPECT_EQ(transfer->bandwidth, 0u);
    player().StepFrames(20);
    EXPECT_EQ(transfer->status, Status::Paused);
    Downloader::UnPause();
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    if (webRequest()) {
        // The resume asks for the length again and continues from the bytes the file really holds.
        EXPECT_EQ(server->Count("HEAD", "f.bin"), 2u);
        auto ranges = GetRanges("f.bin");
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "");
        EXPECT_NE(ranges[1], "");
    }
}

class Waiter : public engine::Component {
public:
    std::shared_ptr<DownloadContentRequest> transfer;
    bool resumed = false;
    engine::Routine Wait() {
        co_await transfer;
        resumed = true;
    }
};

TEST_P(TransferFaultTest, CancelStopsTheTransferAndWakesItsWaiter) {
    Serve("f.bin", file);
    Slow("f.bin");
    auto* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
    waiter->transfer = Downloader::DownloadAsync(Make("f.bin", file));
    waiter->StartCoroutine(waiter->Wait());
    ASSERT_TRUE(player().RunUntil([&] { return waiter->transfer->downloadedBytes > 0; }));
    waiter->transfer->Cancel();
    EXPECT_EQ(waiter->transfer->result, Result::Cancelled);
    EXPECT_EQ(waiter->transfer->error(), "User cancelled.");
    EXPECT_EQ(waiter->transfer->status, Status::Completed);
    player().StepFrames(2);
    EXPECT_TRUE(waiter->resumed);
    EXPECT_FALSE(Downloader::IsDownloading());
    EXPECT_EQ(waiter->transfer->result, Result::Cancelled);  // the worker changes nothing after a cancel
}

INSTANTIATE_TEST_SUITE_P(Transports, TransferFaultTest,
                         ::testing::Values(Transport{"WebRequest", RequestType::VantorWebRequest, false},
                                           Transport{"WorkerHttp", RequestType::HttpWebRequest, false},
                                           Transport{"WorkerFtp", RequestType::HttpWebRequest, true}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Transports, HttpFaultTest,
                         ::testing::Values(Transport{"WebRequest", RequestType::VantorWebRequest, false},
                                           Transport{"WorkerHttp", RequestType::HttpWebRequest, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
