// Instantiations: two instances of one template share its asset load; an instance and its request are tied both
// ways (destroying the instance releases the request within the autorelease interval, releasing the request
// destroys the instance); a failed asset load passes its error on and is released with the request.
#include "stashel/load/InstantiateRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AssetFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/Time.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/AutoreleaseUpdater.h"
#include "stashel/load/BundleRequest.h"
#include "stashel/remote/Asset.h"

using namespace stashel;
namespace fs = std::filesystem;
using Result = Request::Result;

namespace {

constexpr const char* kPanel = "Assets/UI/Panel.prefab";

class InstantiateRequestTest : public loadtest::AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        engine::GameObject::Find("Stashel")->AddComponent<AutoreleaseUpdater>();
        auto& build = set.Build("BuildInPack");
        build.Bundle("ui.bundle").assets = {kPanel, "Assets/Data/notes.bytes"};
        build.Bundle("ui.bundle").deps = {"shared.bundle"};
        build.Bundle("shared.bundle").assets = {"Assets/Data/shared.bytes"};
    }
    AssetRequest* TemplateLoad() {
        auto found = AssetRequest::Loaded.find(AssetRequest::KeyOf(kPanel, engine::Type::Of<engine::GameObject>(), false));
        return found == AssetRequest::Loaded.end() ? nullptr : found->second.get();
    }
    static bool Pooled(const InstantiateRequest* request) {
        for (size_t i = 0; i < InstantiateRequest::Unused.size(); ++i)
            if (InstantiateRequest::Unused[i].get() == request) return true;
        return false;
    }

    content::ContentSet set;
};

TEST_F(InstantiateRequestTest, TwoInstancesShareOneTemplateLoad) {
    Install(set);
    auto* parent = engine::GameObject::Create("Canvas");
    auto first = Asset::InstantiateAsync(kPanel, parent);
    auto second = Asset::InstantiateAsync(kPanel);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    ASSERT_TRUE(Run(*first) && Run(*second));
    EXPECT_EQ(first->result, Result::Success) << first->error.value_or("");
    ASSERT_TRUE(first->gameObject && second->gameObject);
    EXPECT_NE(first->gameObject.get(), second->gameObject.get());
    EXPECT_EQ(first->gameObject->parent(), parent);
    EXPECT_EQ(second->gameObject->parent(), nullptr);
    EXPECT_EQ(first->gameObject->name, "Panel(Clone)");
    ASSERT_TRUE(TemplateLoad());
    EXPECT_EQ(TemplateLoad()->refCount(), 2);
    EXPECT_EQ(Gets(FileOf("ui.bundle")), 1u);
}

// Destroying an instance releases its request at the next autorelease check (at most 0.3 s later); the recycler
// then gives back one use of the template's load, and the last one unloads its bundles.
TEST_F(InstantiateRequestTest, DestroyingAnInstanceReleasesItsRequestWithinTheInterval) {
    Install(set);
    auto first = Asset::InstantiateAsync(kPanel);
    auto second = Asset::InstantiateAsync(kPanel);
    ASSERT_TRUE(Run(*first) && Run(*second));
    const double destroyedAt = engine::Time::realtimeSinceStartup();
    engine::Object::Destroy(first->gameObject.get());
    ASSERT_TRUE(player().StepUntil([&] { return first->refCount() == 0; }, 60));
    // The interval, a frame for the destruction at the frame's end and one for the check's 32-bit clock.
    EXPECT_LE(engine::Time::realtimeSinceStartup() - destroyedAt, 0.3 + 2.0 / 60 + 1e-6);
    EXPECT_EQ(second->refCount(), 1);
    Recycle();
    EXPECT_EQ(TemplateLoad()->refCount(), 1);
    EXPECT_FALSE(Pooled(first.get()));  // its instance is gone: the request is not pooled

    engine::Object::Destroy(second->gameObject.get());
    ASSERT_TRUE(player().StepUntil([&] { return second->refCount() == 0; }, 60));
    Recycle();
    EXPECT_EQ(TemplateLoad(), nullptr);
    EXPECT_TRUE(BundleRequest::Loaded.empty());
}

// Released while its instance lives, the request destroys the instance during recycling and returns to the pool.
TEST_F(InstantiateRequestTest, ReleasingDestroysTheLiveInstanceAndPoolsTheRequest) {
    Install(set);
    auto request = Asset::InstantiateAsync(kPanel);
    ASSERT_TRUE(Run(*request));
    engine::Ref<engine::GameObject> instance = request->gameObject.get();
    request->Release();
    ASSERT_TRUE(player().StepUntil([&] { return Pooled(request.get()); }, 60));
    EXPECT_FALSE(instance);
    EXPECT_EQ(request->status, Request::Status::Wait);  // reset
    player().StepFrames(30);  // the instance's autorelease entry no longer holds the request
    EXPECT_EQ(request->refCount(), 0);
    EXPECT_FALSE(log->Contains("too many times"));
}

TEST_F(InstantiateRequestTest, AFailedAssetLoadPassesItsErrorOn) {
    Install(set);
    fs::remove(site() / FileOf("ui.bundle"));
    Downloader::MaxRetryTimes = 0;
    auto broken = Asset::InstantiateAsync(kPanel);
    auto notATemplate = Asset::InstantiateAsync("Assets/Data/notes.bytes");  // the asset is no scene object
    ASSERT_TRUE(Run(*broken) && Run(*notATemplate));
    EXPECT_EQ(broken->result, Result::Failed);
    ASSERT_TRUE(TemplateLoad());
    EXPECT_EQ(broken->error, TemplateLoad()->error);
    EXPECT_FALSE(broken->error.value_or("").empty());
    EXPECT_EQ(notATemplate->result, Result::Failed);
    EXPECT_FALSE(broken->gameObject);
    broken->Release();  // a failed instantiation is released by its caller, and its asset load with it
    notATemplate->Release();
    Recycle();
    EXPECT_TRUE(AssetRequest::Loaded.empty());
    EXPECT_FALSE(Asset::InstantiateAsync("Assets/UI/Missing.prefab"));
}

}  // namespace
