#include "Assets/Scripts/AppLanuch/LauncherRuntime.h"

#include "Assets/Scripts/AppLanuch/LanuchLocalizationUtil.h"
#include "Assets/Scripts/AppLanuch/Log/Logger.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "engine/Player.h"
#include "update/MessageBox.h"

namespace tazu {
namespace {

// A player that ends takes the launcher's state with it.
const engine::PlayerTeardown teardown([] { LauncherRuntime::Reset(); });

}  // namespace

void LauncherRuntime::Reset() {
    // 1. The file logger: what it holds is written out before anything else goes.
    Logger::ResetStatics();
    // 2. The host bridge.
    MobileAPI::ResetStatics();
    // 3. The dialogs and the texts.
    MessageBox::Unused.clear();
    LanuchLocalizationUtil::LocalDict.clear();
    LanuchLocalizationUtil::IsInit = false;
}

}  // namespace tazu
