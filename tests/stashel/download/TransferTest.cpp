// The strategies' own paths: transfers without a length request, images into memory, server certificates, the
// editor's simulation, and the content's status along a transfer.
#include "DownloadFixture.h"
#include "engine/image/Texture2D.h"
#include "stashel/download/DownloadContentRequestHandlerHWR.h"
#include "stashel/download/DownloadContentRequestHandlerVTWR.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "tools/certificates/LoopbackAuthority.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

using namespace downloadtest;
using namespace stashel;
using support::Script;
using Result = DownloadRequest::Result;
using Status = DownloadRequest::Status;

namespace {

std::string Png(int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 90);
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<size_t>(size));
        },
        &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

void UseTransport(RequestType type) {
    if (type == RequestType::HttpWebRequest)
        Downloader::CreateHandler = [](DownloadContentRequest& t) {
            return std::make_unique<DownloadContentRequestHandlerHWR>(t);
        };
    else
        Downloader::CreateHandler = nullptr;
}

class TransferTest : public DownloadFixture {
protected:
    // The content of a file that a manifest lists under a plain name, as the loads and checks register it.
    std::shared_ptr<DownloadContent> PlainNamed(const std::string& name, const std::string& expected) {
        auto content = Content(name, expected);
        content->plainName = true;
        return content;
    }
};

TEST_F(TransferTest, NotResumableFetchesTheWholeFileWithoutALengthRequest) {
    Downloader::Resumable = false;
    std::string file = Bytes(8000);
    Serve("f.bin", file);
    server->SetScript("f.bin", Script{.chunkDelay = std::chrono::milliseconds(1), .chunkSize = 2000});
    WriteLocal("f.bin", file.substr(0, 3000));
    auto content = DownloadContent::Get(server->url("f.bin"), LocalPath("f.bin"), Md5(file), file.size(), true);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("f.bin")));  // cleared when registered
    auto transfer = Downloader::DownloadAsync(content);
    bool sizeStayedZero = true;
    ASSERT_TRUE(player().RunUntil(
        [&] {
            if (transfer->status == Status::Progressing) sizeStayedZero &= transfer->downloadSize == 0;
            return transfer->isDone();
        }));
    EXPECT_TRUE(sizeStayedZero);
    EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
    EXPECT_EQ(ReadLocal("f.bin"), file);
    EXPECT_EQ(server->Count("HEAD", "f.bin"), 0u);
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].range, "");
}

TEST_F(TransferTest, ImagesComeIntoMemory) {
    std::string png = Png(3, 2);
    Serve("i.png", png);
    Serve("I.PNG", png);
    struct Case {
        std::string name;
        Result result;
        bool texture;
    };
    for (const Case& c : {Case{"i.png", Result::Success, true}, Case{"I.PNG", Result::Success, false},
                          Case{"missing.png", Result::Failed, false}}) {
        SCOPED_TRACE(c.name);
        auto cachePath = dir / "data" / "RemoteCache" / c.name;
        auto content = DownloadContent::Get(server->url(c.name), cachePath.string(), "", 0, false);
        auto transfer = Downloader::DownloadImageAsync(content);
        ASSERT_TRUE(Run(*transfer));
        EXPECT_EQ(transfer->result, c.result) << transfer->error();
        EXPECT_EQ(transfer->texture != nullptr, c.texture);
        if (c.texture) {
            EXPECT_EQ(transfer->texture->width, 3);
            EXPECT_EQ(transfer->texture->height, 2);
        }
        EXPECT_EQ(transfer->bytes, c.result == Result::Success ? png : "");
        EXPECT_FALSE(std::filesystem::exists(cachePath));  // nothing is written by this strategy
    }
}

TEST_F(TransferTest, ServerCertificatesAreCheckedByBothTransports) {
    certificates::LoopbackAuthority trusted(dir / "certs", "TestCA");
    certificates::LoopbackAuthority unknown(dir / "certs", "UnknownCA");
    engine::NetworkSettings::caFile = trusted.certificateFile().string();
    std::string file = Bytes(6000);
    Serve("web.bin", file);
    Serve("worker.bin", file);
    support::ContentServer good(dir / "site", trusted.Issue("good"));
    support::ContentServer bad(dir / "site", unknown.Issue("bad"));
    for (RequestType type : {RequestType::VantorWebRequest, RequestType::HttpWebRequest}) {
        SCOPED_TRACE(static_cast<int>(type));
        UseTransport(type);
        std::string name = type == RequestType::HttpWebRequest ? "worker.bin" : "web.bin";
        // (each address is registered once, so every transfer here has its own)
        auto ok = Downloader::DownloadAsync(Content(good.url(name), name, file));
        auto refused = Downloader::DownloadAsync(Content(bad.url(name), "refused-" + name, file));
        ASSERT_TRUE(Run(*ok));
        ASSERT_TRUE(Run(*refused));
        EXPECT_EQ(ok->result, Result::Success) << ok->error();
        EXPECT_EQ(ReadLocal(name), file);
        EXPECT_EQ(refused->result, Result::Failed);
        EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();
        EXPECT_FALSE(std::filesystem::exists(LocalPath("refused-" + name)));
    }
    EXPECT_TRUE(bad.requests().empty());
    engine::NetworkSettings::caFile.clear();
}

TEST_F(TransferTest, SimulationCopiesLocalFiles) {
    Downloader::SimulationMode = true;
    std::string file = Bytes(4000);
    for (RequestType type : {RequestType::VantorWebRequest, RequestType::HttpWebRequest}) {
        SCOPED_TRACE(static_cast<int>(type));
        UseTransport(type);
        std::string name = type == RequestType::HttpWebRequest ? "w.bin" : "v.bin";
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "packed" / name, file));
        auto copy = Downloader::DownloadAsync(Content((dir / "packed" / name).string(), name, file));
        auto missing = Downloader::DownloadAsync(Content((dir / "packed" / "none").string() + name, "m" + name, file));
        ASSERT_TRUE(Run(*copy));
        ASSERT_TRUE(Run(*missing));
        EXPECT_EQ(copy->result, Result::Success) << copy->error();
        EXPECT_EQ(ReadLocal(name), file);
        EXPECT_EQ(missing->result, Result::Failed);
        if (type == RequestType::HttpWebRequest) {
            EXPECT_EQ(missing->error(), "File not exist.");
        }
    }
    Downloader::SimulationMode = false;
}

TEST_F(TransferTest, ContentStatusFollowsTheTransfer) {
    std::string file = Bytes(9000);
    Serve("c.bin", file);
    server->SetScript("c.bin", Script{.chunkDelay = std::chrono::milliseconds(1), .chunkSize = 3000});
    auto content = Content("c.bin", file);
    EXPECT_EQ(content->status, DownloadContent::Status::Default);
    auto transfer = Downloader::DownloadAsync(content);
    player().Step();
    EXPECT_EQ(content->status, DownloadContent::Status::Downloading);
    ASSERT_TRUE(Run(*transfer));
    EXPECT_EQ(content->status, DownloadContent::Status::Downloaded);
    player().Step();
    EXPECT_EQ(content->downloadedBytes, file.size());

    Serve("bad.bin", Bytes(9000, 'x'));
    auto bad = Content("bad.bin", file);
    auto failed = Downloader::DownloadAsync(bad);
    ASSERT_TRUE(Run(*failed));
    EXPECT_EQ(failed->result, Result::Failed);
    EXPECT_EQ(bad->status, DownloadContent::Status::Downloading);  // a failure leaves it so
    transfer->Clear();
    EXPECT_EQ(content->status, DownloadContent::Status::Default);
    EXPECT_FALSE(std::filesystem::exists(LocalPath("c.bin")));
}

// A file kept under a plain name is reused by every version. The record of plain-named files tells a part of this
// version, which is continued, from another version's bytes, which are fetched anew from the first byte (never
// continued, nor taken for complete by their length), with both transports. Once verified, the file is recorded as
// whole.
TEST_F(TransferTest, ThePlainNameRecordTellsAPartOfThisVersionFromAnotherVersion) {
    using Entry = VerifiedFiles::Entry;
    const std::string file = Bytes(6000), old = Bytes(6000, 'o');
    const std::string part = file.substr(0, 2000), oldPart = old.substr(0, 2000);
    struct Case {
        std::string name;
        std::optional<Entry> recorded;
        std::string onDisk;
        std::vector<std::string> gets;  // the Range header of each GET
    };
    const Case cases[] = {
        {"another version of the same length", Entry{Md5(old), true}, old, {""}},
        {"another version, shorter", Entry{Md5(oldPart), true}, oldPart, {""}},
        {"this version, whole as recorded", Entry{Md5(file), true}, file, {}},
        {"this version, once whole but cut since", Entry{Md5(file), true}, part, {""}},
        {"a part of this version", Entry{Md5(file), false}, part, {"bytes=2000-"}},
        {"a part written towards another version", Entry{Md5(old), false}, part, {""}},
        // What the record does not know (it could not be written, or nothing asked before) is hashed once.
        {"another version of the same length, unknown to the record", std::nullopt, old, {""}},
        {"this version, unknown to the record", std::nullopt, file, {}},
    };
    for (RequestType type : {RequestType::VantorWebRequest, RequestType::HttpWebRequest}) {
        UseTransport(type);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name + (type == RequestType::HttpWebRequest ? " (worker)" : ""));
            const std::string name = "banks/" + std::to_string(static_cast<int>(type)) + std::to_string(i) + ".bank";
            Serve(name, file);
            WriteLocal(name, c.onDisk);
            if (c.recorded) {
                ASSERT_TRUE(VerifiedFiles::Set(name, *c.recorded));
            }
            auto transfer = Downloader::DownloadAsync(PlainNamed(name, file));
            ASSERT_TRUE(Run(*transfer));
            EXPECT_EQ(transfer->result, Result::Success) << transfer->error();
            EXPECT_EQ(ReadLocal(name), file);
            EXPECT_EQ(GetRanges(name), c.gets);
            player().Step();  // completed
            EXPECT_EQ(VerifiedFiles::Find(name), (Entry{Md5(file), true}));
        }
    }
}

// From its start until it is verified, a transfer stands in the record as being written: the file it replaces
// counts as downloaded for no version, neither the one it held nor the one on its way, even at the listed length.
TEST_F(TransferTest, AFileWhoseTransferDidNotFinishCountsForNoVersion) {
    using Entry = VerifiedFiles::Entry;
    const std::string file = Bytes(6000), old = Bytes(6000, 'o');
    struct Bank {
        std::string name;
        Version inUse, next;
    };
    std::vector<Bank> banks;
    for (RequestType type : {RequestType::VantorWebRequest, RequestType::HttpWebRequest}) {
        UseTransport(type);
        const std::string name = "banks/" + std::to_string(static_cast<int>(type)) + ".bank";
        SCOPED_TRACE(name);
        Serve(name, file);
        server->SetScript(name, Script{.stallAfter = 1000});
        WriteLocal(name, old);
        ASSERT_TRUE(VerifiedFiles::Set(name, {Md5(old), true}));  // the bank of the set in use
        const Bank& bank = banks.emplace_back(Bank{name, Version{"sonvar", name, old.size(), Md5(old), 0, nullptr},
                                                   Version{"sonvar", name, file.size(), Md5(file), 0, nullptr}});
        ASSERT_TRUE(Assets::IsDownloaded(bank.inUse));

        auto transfer = Downloader::DownloadAsync(PlainNamed(name, file));
        ASSERT_TRUE(player().RunUntil([&] { return transfer->downloadedBytes >= 1000; }));
        EXPECT_EQ(VerifiedFiles::Find(name), (Entry{Md5(file), false}));
        EXPECT_FALSE(Assets::IsDownloaded(bank.inUse));
        EXPECT_FALSE(Assets::IsDownloaded(bank.next));
        transfer->Cancel();
        player().Step();
        EXPECT_EQ(VerifiedFiles::Find(name), (Entry{Md5(file), false}));
    }
    // The next start, as after a kill: what the cancelled transfers had received is written out as the player ends.
    // Then every byte is there, as if written before the kill, and nothing checked them: the file's hash tells, once.
    RestartPlayer();
    Assets::DownloadDataPath() = engine::Application::persistentDataPath() + "/Bundles";
    for (const Bank& bank : banks) {
        SCOPED_TRACE(bank.name);
        EXPECT_EQ(VerifiedFiles::Find(bank.name), (Entry{Md5(file), false}));
        WriteLocal(bank.name, file);
        EXPECT_FALSE(Assets::IsDownloaded(bank.inUse));
        EXPECT_EQ(VerifiedFiles::Find(bank.name), (Entry{Md5(file), true}));
        EXPECT_TRUE(Assets::IsDownloaded(bank.next));
    }
}

}  // namespace
