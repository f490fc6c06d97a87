#include "Assets/Scripts/AppLanuch/LauncherRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Assets/Scripts/AppLanuch/LanuchLocalizationUtil.h"
#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"
#include "Assets/Scripts/AppLanuch/Log/Logger.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Debug.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerTest.h"
#include "support/ScriptedHost.h"
#include "update/MessageBox.h"

using namespace tazu;
using support::ScriptedHost;

namespace {

// How a run of the launcher ends before the next one starts: its player ends, or a test resets the launcher.
enum class End { ThePlayerEnds, ATestResetsIt };

class LauncherRuntimeTest : public support::PlayerTest, public testing::WithParamInterface<End> {
protected:
    // Every piece of the launcher's state away from its start value.
    void UseEverything() {
        first = ScriptedHost::Install(MobileAPI::androidClassPath);
        MobileAPI::Instance()->SendMessage("getDevice", "");  // the host object is obtained and kept
        MobileAPI::androidClassPath = "com.example.Other";
        Logger::SetLogDir("Elsewhere");
        Logger::SetPrefixName("p_");
        Logger::SetIsPrintToConsole(false);
        Logger::TurnOn();  // works out the log folder and remembers the handler to echo to
        auto* dialog = engine::GameObject::Create("Dialog")->AddComponent<MessageBox>();
        dialog->Complete();
        LanuchLocalizationUtil::LocalDict["key"] = "text";
        LanuchLocalizationUtil::IsInit = true;
    }

    std::shared_ptr<ScriptedHost> first;
};

TEST_P(LauncherRuntimeTest, TheNextRunStartsFromTheStartValues) {
    UseEverything();
    ASSERT_EQ(first->calls.size(), 1u);
    if (GetParam() == End::ThePlayerEnds)
        RestartPlayer();
    else
        LauncherRuntime::Reset();

    EXPECT_FALSE(Logger::isOn());
    EXPECT_FALSE(Logger::currentLogHandler());
    EXPECT_EQ(Logger::logDir(), "Logs");
    EXPECT_EQ(Logger::prefixName(), "");
    EXPECT_TRUE(Logger::isPrintToConsole());
    EXPECT_EQ(Logger::logPath(), (dir / "data" / "Logs").string());
    EXPECT_EQ(MobileAPI::androidClassPath, "com.tazu.launcher.MainActivity");
    EXPECT_TRUE(MessageBox::Unused.empty());
    EXPECT_TRUE(LanuchLocalizationUtil::LocalDict.empty());
    EXPECT_FALSE(LanuchLocalizationUtil::IsInit);

    // The host object is asked for again, so a host installed since then gets the call.
    auto second = ScriptedHost::Install(MobileAPI::androidClassPath);
    MobileAPI::Instance()->SendMessage("getDevice", "");
    EXPECT_EQ(second->calls.size(), 1u);
    EXPECT_EQ(first->calls.size(), 1u);

    // The handler installed now is the one that the logger echoes to and gives the engine log back to.
    auto now = std::make_unique<support::LogCapture>();
    Logger::TurnOn();
    EXPECT_EQ(engine::Debug::logHandler(), Logger::currentLogHandler());
    engine::Debug::Log("echoed");
    Logger::TurnOff();
    engine::Debug::Log("given back");
    EXPECT_TRUE(now->Contains("echoed"));
    EXPECT_TRUE(now->Contains("given back"));
    EXPECT_FALSE(log->Contains("echoed"));
    EXPECT_FALSE(log->Contains("given back"));
    now.reset();
}

INSTANTIATE_TEST_SUITE_P(Ends, LauncherRuntimeTest, testing::Values(End::ThePlayerEnds, End::ATestResetsIt),
                         [](const auto& info) {
                             return std::string(info.param == End::ThePlayerEnds ? "ThePlayerEnds" : "ATestResetsIt");
                         });

}  // namespace
