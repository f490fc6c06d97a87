#include "tools/content/DemoContent.h"

#include "engine/bundle/BundleWriter.h"
#include "engine/host/RuntimeApi.h"

namespace content {

ContentSet DemoSet(const DemoOptions& options) {
    const std::string version = std::to_string(options.version);
    ContentSet set;
    set.timestamp = options.version;
    set.versionCode = "1.0." + version;
    BuildSpec& base = set.Build("BuildInPack");
    std::vector<std::string> packBundles;
    auto add = [&](const std::string& name) -> BundleSpec& {
        BundleSpec& bundle = base.Bundle(name);
        bundle.buildIn = options.buildIn;
        packBundles.push_back(name);
        return bundle;
    };
    BundleSpec& metadata = add("reloom/basedlls.bundle");
    for (const char* library : {"mscorlib.dll", "System.dll", "System.Core.dll"}) {
        const std::string path = std::string("Assets/Arts/Reloom/BaseDlls/") + library + ".bytes";
        metadata.assets.push_back(path);
        metadata.Asset(path).content =
            engine::RuntimeApi::MakeMetadataImage(std::string(library) + " metadata, version " + version);
    }
    if (!options.entryModule.empty()) {
        BundleSpec& entry = add("reloom/dlls.bundle");
        const std::string path = "Assets/Arts/Reloom/Dlls/HotDllDownload.bytes";
        entry.assets.push_back(path);
        entry.Asset(path).content = options.entryModule;
    }
    BundleSpec& loading = add("ui/loading.bundle");
    loading.assets = {"Assets/Arts/UI/Loading.png"};
    loading.revision = static_cast<std::int32_t>(options.version);
    for (std::size_t i = 0; i < options.fillerBundles; ++i) {
        const std::string folder = "Assets/Arts/Filler/" + std::to_string(i / 100) + "/";
        BundleSpec& filler = add("filler/" + std::to_string(i) + ".bundle");
        for (std::size_t a = 0; a < options.assetsPerFiller; ++a)
            filler.assets.push_back(folder + std::to_string(i) + "_" + std::to_string(a) + ".txt");
        filler.size = options.fillerSize;
        filler.revision = static_cast<std::int32_t>(options.version);
    }
    PackSpec& pack = base.Pack("BuildInPack");
    pack.packed = false;
    pack.bundles = packBundles;
    BuildSpec& banks = set.Build("sonvarBanks");
    BundleSpec& bank = banks.Bundle("banks/music.bank");
    bank.assets = {"sonvar/music.bank"};
    bank.revision = static_cast<std::int32_t>(options.version);
    bank.size = 4096;
    return set;
}

std::string DemoPanelBundle(const std::string& templateJson) {
    engine::BundleWriter writer;
    writer.Add("Assets/Arts/UpdatePanel/AppHotUpdatePanel.prefab", engine::BundleEntryType::Template, templateJson);
    return writer.Bytes();
}

}  // namespace content
