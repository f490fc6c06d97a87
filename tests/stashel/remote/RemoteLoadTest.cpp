// What the three remote loads (images, avatar parts, bytes) share: a load cancelled from outside stays cancelled
// and lets go of its transfer; a transfer that the downloader cancels without a completion ends its load; completion
// callbacks that release, cancel or load the same address again; addresses of a scheme the player does not fetch.
#include "stashel/remote/RemoteLoad.h"

#include <algorithm>
#include <functional>

#include "RemoteFixture.h"
#include "stashel/remote/RemoteAssetRequest.h"
#include "stashel/remote/RemoteAssetRequestHandler.h"
#include "stashel/remote/RemoteImageRequest.h"
#include "stashel/remote/UGCPartRemoteRequest.h"

using namespace remotetest;
using stashel::Downloader;
using stashel::LoadRequest;
using Result = stashel::Request::Result;

namespace {

// The bytes strategy with a view of its GET.
class WatchedBytes : public stashel::RemoteAssetRequestHandler {
public:
    explicit WatchedBytes(stashel::RemoteAssetRequest& request) : RemoteAssetRequestHandler(request) { last = this; }
    ~WatchedBytes() override {
        if (last == this) last = nullptr;
    }
    bool HoldsItsGet() const { return RemoteContentWebRequest != nullptr; }
    static inline WatchedBytes* last = nullptr;
};

struct Kind {
    std::string name;
    std::function<std::shared_ptr<LoadRequest>(const std::string&)> load;
    std::function<size_t(const std::string&)> live;  // entries of the address in the type's table
    std::string failLine;                             // the line of a transfer that ends the load
};

// A fragment for an address of its own (a cache file and a table entry of its own): the name without spaces.
std::string Key(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '-');
    std::replace(name.begin(), name.end(), ',', '-');
    return name;
}

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"image", [](const std::string& a) { return stashel::RemoteImageRequest::Load(a); },
         [](const std::string& a) { return stashel::RemoteImageRequest::Loaded.count(a); },
         "Load Image Download Fail "},
        {"avatar part", [](const std::string& a) { return stashel::UGCPartRemoteRequest::Load(2, a, "origin"); },
         [](const std::string& a) { return stashel::UGCPartRemoteRequest::Loaded.count(a); },
         "Load UgcPart Image Download Fail "},
        {"bytes", [](const std::string& a) { return stashel::RemoteAssetRequest::Load(a); },
         [](const std::string& a) { return stashel::RemoteAssetRequest::Loaded.count(a); },
         "Load Asset Download Fail "},
    };
    return kinds;
}

class RemoteLoadTest : public RemoteFixture {
protected:
    void SetUp() override {
        RemoteFixture::SetUp();
        stashel::RemoteAssetRequest::CreateHandler = [](stashel::RemoteAssetRequest& request) {
            return std::make_unique<WatchedBytes>(request);
        };
        Serve("a.png", support::SolidPng(256, 256, 10, 20, 30));
    }
    // The load holds no transfer any more: the downloader holds none, and a bytes load has let go of its GET.
    static bool LetGoOfItsTransfer(const Kind& kind) {
        if (kind.name == "bytes") return WatchedBytes::last && !WatchedBytes::last->HoldsItsGet();
        return Downloader::Progressing().empty() && Downloader::Queue().empty();
    }
};

TEST_F(RemoteLoadTest, ACancelledLoadStaysCancelledAndLetsGoOfItsTransfer) {
    Downloader::MaxRetryTimes = 5;
    struct Fault {
        std::string name;
        support::Script script;
    };
    for (const Kind& kind : Kinds()) {
        for (const Fault& fault : {Fault{"a stalled body", support::Script{.stall = true}},
                                   Fault{"a failing transfer being retried", support::Script{.getStatus = 500}}}) {
            SCOPED_TRACE(kind.name + ", " + fault.name);
            https->SetScript("a.png", fault.script);
            https->ClearLog();
            const std::string address = https->url("a.png") + "#" + Key(kind.name + fault.name);
            auto request = kind.load(address);
            ASSERT_TRUE(request);
            ASSERT_TRUE(player().RunUntil([&] { return https->Count("GET", "a.png") >= 1; }, 10));
            int completions = 0;
            request->AddCompleted([&](stashel::Request& r) {
                ++completions;
                EXPECT_EQ(r.result, Result::Cancelled);
            });
            request->Cancel();
            EXPECT_TRUE(player().RunUntil([&] { return completions == 1 && LetGoOfItsTransfer(kind); }, 10));
            player().StepFrames(5);
            EXPECT_EQ(request->result, Result::Cancelled);
            EXPECT_EQ(completions, 1);
            request->Release();
            Settle();
            EXPECT_EQ(kind.live(address), 0u);
        }
    }
}

TEST_F(RemoteLoadTest, AfterTheDownloaderCancelsEverythingImageLoadsEndWithTheTransfersError) {
    https->SetScript("a.png", support::Script{.stall = true});
    for (const Kind& kind : Kinds()) {
        if (kind.name == "bytes") continue;  // its own GET, not the downloader's
        SCOPED_TRACE(kind.name);
        https->ClearLog();
        log->Clear();
        const std::string address = https->url("a.png") + "#" + Key(kind.name);
        auto request = kind.load(address);
        ASSERT_TRUE(player().RunUntil([&] { return https->Count("GET", "a.png") >= 1; }, 10));
        Downloader::CancelAll();  // as when the downloader is destroyed: no completion for what it cancels
        EXPECT_TRUE(player().StepUntil([&] { return request->isDone(); }, 10));
        EXPECT_EQ(request->result, Result::Failed);
        EXPECT_EQ(request->error, "User cancelled.");
        EXPECT_TRUE(log->Contains(kind.failLine + address));
        request->Release();
        Settle();
        EXPECT_EQ(kind.live(address), 0u);
    }
    // Later loads of the address are loads of their own, and end.
    https->ClearScripts();
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name + ", again");
        auto again = kind.load(https->url("a.png") + "#" + Key(kind.name));
        ASSERT_TRUE(Run(*again));
        EXPECT_EQ(again->result, Result::Success) << again->error.value_or("");
        again->Release();
    }
}

// A completion callback may release the load, cancel it or load its address again; each load type keeps its
// reference count and ends up recycled, and a completion is delivered once per delivery.
TEST_F(RemoteLoadTest, CompletionCallbacksMayReleaseCancelOrLoadAgain) {
    enum class Action { Release, Cancel, LoadAgain };
    struct Case {
        std::string name;
        Action action;
        bool cancelledFirst;  // cancelled before it started, so it completes without starting
    };
    for (const Kind& kind : Kinds()) {
        for (const Case& c : {Case{"release", Action::Release, false}, Case{"cancel", Action::Cancel, false},
                              Case{"load again", Action::LoadAgain, false},
                              Case{"cancelled, release", Action::Release, true},
                              Case{"cancelled, load again", Action::LoadAgain, true}}) {
            SCOPED_TRACE(kind.name + ", " + c.name);
            const std::string address = https->url("a.png") + "#" + Key(kind.name + c.name);
            auto request = kind.load(address);
            if (c.cancelledFirst) request->Cancel();
            int completions = 0;
            std::shared_ptr<LoadRequest> second;
            request->AddCompleted([&](stashel::Request&) {
                ++completions;
                switch (c.action) {
                    case Action::Release: request->Release(); break;
                    case Action::Cancel: request->Cancel(); break;
                    case Action::LoadAgain: second = kind.load(address); break;
                }
            });
            ASSERT_TRUE(player().RunUntil([&] { return completions == 1; }, 10));
            const Result result = request->result;
            EXPECT_EQ(result, c.cancelledFirst || c.action == Action::Cancel ? Result::Cancelled : Result::Success);
            player().StepFrames(5);
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(request->result, result);
            if (c.action == Action::LoadAgain) {
                EXPECT_EQ(second, request);
                EXPECT_EQ(request->refCount(), 2);
                second->Release();
            }
            if (c.action != Action::Release) request->Release();
            Settle();
            EXPECT_EQ(kind.live(address), 0u);
        }
    }
}

// Only what names nothing to fetch is refused; an address of a scheme the player does not fetch reaches the
// transfer and ends the load with the transfer's error.
TEST_F(RemoteLoadTest, AnAddressOfAnotherSchemeFailsWithTheTransfersError) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        log->Clear();
        const std::string address = "ftp://127.0.0.1:" + std::to_string(http->port()) + "/a.png#" + Key(kind.name);
        auto request = kind.load(address);
        ASSERT_TRUE(request);
        ASSERT_TRUE(Run(*request));
        EXPECT_EQ(request->result, Result::Failed);
        EXPECT_NE(request->error.value_or("").find("ftp"), std::string::npos) << request->error.value_or("");
        EXPECT_FALSE(log->Contains("Error Url"));
        request->Release();
        Settle();
    }
}

}  // namespace
