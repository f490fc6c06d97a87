// stashel-content: writes a content set from a JSON description (the fields of content::ContentSet) as the content
// server's folder and/or the application's packed content.
//
//     stashel-content description.json --server out/cdn --packed out/packed
#include <cstdio>
#include <exception>
#include <string>

#include "engine/io/Files.h"
#include "tools/content/ContentSet.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: stashel-content <description.json> [--server <folder>] [--packed <folder>]\n");
    return 2;
}

void Report(const char* what, const content::Published& published) {
    std::printf("%s: %zu files in %s, versions.json %llu bytes md5 %s timestamp %lld\n", what,
                published.written.size(), published.folder.c_str(),
                static_cast<unsigned long long>(published.versions.size), published.versions.hash.c_str(),
                static_cast<long long>(published.timestamp));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0) return Usage();
    std::string server, packed;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server") server = argv[i + 1];
        else if (option == "--packed") packed = argv[i + 1];
        else return Usage();
    }
    auto text = engine::ReadFile(argv[1]);
    if (!text) {
        std::fprintf(stderr, "stashel-content: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string error;
    auto set = engine::ParseRecord<content::ContentSet>(*text, &error);
    if (!set) {
        std::fprintf(stderr, "stashel-content: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    try {
        if (!server.empty()) Report("server", set->WriteServer(server));
        if (!packed.empty()) Report("packed", set->WritePacked(packed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stashel-content: %s\n", e.what());
        return 1;
    }
    return 0;
}
