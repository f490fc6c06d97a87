// tazu-demo-content: writes the demo's content (tools/content/DemoContent.h): version 1 packed into the
// application, a later version as the content server's folder, and optionally a downloadable update panel.
//
//     tazu-demo-content --module libdemo_entry.so --packed build/demo/packed --server build/demo/site/cdn
//         [--version 2] [--fillers N] [--assets-per-filler N] [--filler-size BYTES]
//         [--panel-template Assets/Resources/AppHotUpdatePanel.json --panel build/demo/site/panels/panel_v2.bundle]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "tools/content/DemoContent.h"

namespace {

// Returns 2 so that main can end with the call's result. Exit status 2 thus stands for unusable
// options or files, and 1 for an exception thrown while the content is being made.
int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "tazu-demo-content: %s\nusage: tazu-demo-content --module FILE --packed DIR --server DIR [--version N] "
                 "[--fillers N] [--assets-per-filler N] [--filler-size BYTES] [--panel-template FILE --panel FILE]\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string module, packed, server, panelTemplate, panel;
    content::DemoOptions published;
    // Default for a run without --version: the first number above the packed set's 1.
    published.version = 2;
    // Takes the arguments in pairs and stops before a last one that has no partner. With argc 4, i
    // = 1 reads the pair at 1 and 2, then i = 3 fails 4 < 4, so argument 3 is left for the parity
    // check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        // Converted for each pair, before the flag is known. A path gives a number too, usually 0,
        // but only the numeric branches use it.
        const unsigned long long number = std::strtoull(value.c_str(), nullptr, 10);
        if (flag == "--module") module = value;
        else if (flag == "--packed") packed = value;
        else if (flag == "--server") server = value;
        else if (flag == "--panel-template") panelTemplate = value;
        else if (flag == "--panel") panel = value;
        else if (flag == "--version") published.version = static_cast<std::int64_t>(number);
        else if (flag == "--fillers") published.fillerBundles = number;
        else if (flag == "--assets-per-filler") published.assetsPerFiller = number;
        else if (flag == "--filler-size") published.fillerSize = number;
        else return Usage("unknown option " + flag);
    }
    // argc also counts the program's name, so complete pairs make it odd: two pairs give 5.
    if (argc % 2 == 0) return Usage("an option without a value");
    if (module.empty() || packed.empty() || server.empty()) return Usage("--module, --packed and --server are needed");
    if (published.version < 2) return Usage("the published version must be 2 or more");
    auto bytes = engine::ReadFile(module);
    if (!bytes) return Usage("cannot read " + module);
    // Must be set before the options are copied below, so that both versions carry the same entry
    // module.
    published.entryModule = *bytes;
    try {
        // The packed set is the published one with only the version and the buildIn flag changed;
        // filler counts and sizes are therefore equal in both.
        content::DemoOptions shipped = published;
        shipped.version = 1;
        shipped.buildIn = true;
        const content::Published v1 = content::DemoSet(shipped).WritePacked(packed);
        const content::Published v2 = content::DemoSet(published).WriteServer(server);
        std::printf("packed version 1: %zu files in %s\n", v1.written.size(), v1.folder.c_str());
        std::printf("published version %lld: %zu files in %s\n", static_cast<long long>(published.version),
                    v2.written.size(), v2.folder.c_str());
        // By now both sets are on disk, so a panel that fails ends the run with status 2 but
        // leaves them there.
        if (!panel.empty()) {
            auto text = engine::ReadFile(panelTemplate);
            if (!text) return Usage("cannot read the panel template " + panelTemplate);
            engine::Json json = engine::Json::parse(*text);
            // The downloaded panel shows itself by its logo.
            json["children"][0]["children"][0]["components"][1]["fields"]["text"] = "TAZU  (downloaded panel)";
            if (!engine::WriteFileAtomically(panel, content::DemoPanelBundle(json.dump())))
                return Usage("cannot write " + panel);
            std::printf("panel: %s\n", panel.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tazu-demo-content: %s\n", e.what());
        return 1;
    }
    return 0;
}
