// tazu-devserver: the local configuration and content service (see tools/devserver/DevServer.h).
//
//     tazu-devserver --content build/demo/site/cdn --config tools/demo/config --state build/demo/service
//         [--panel FILE] [--http-port N] [--https-port N] [--content-https] [--endpoints FILE]
//         [--fail-first N] [--force-update 0|1|2] [--slow-ms N] [--cut-after BYTES] [--cut-first N]
//
// Prints one JSON line with its addresses and CA file (also written to --endpoints), then serves until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

#include "engine/Files.h"
#include "engine/Json.h"
#include "tools/devserver/DevServer.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

int Usage(const char* why) {
    std::fprintf(stderr, "tazu-devserver: %s\nusage: tazu-devserver --content DIR --state DIR [--config DIR] "
                         "[--panel FILE] [--http-port N] [--https-port N] [--content-https] [--endpoints FILE] "
                         "[--fail-first N] [--force-update N] [--slow-ms N] [--cut-after BYTES] [--cut-first N]\n",
                 why);
    return 2;
}

bool ToInt(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::DevServerOptions options;
    std::string endpoints;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--content-https") {
            options.contentOverHttps = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(("no value after " + flag).c_str());
        const char* value = argv[++i];
        long long number = 0;
        const bool numeric = ToInt(value, number);
        if (flag == "--content") options.content = value;
        else if (flag == "--config") options.config = value;
        else if (flag == "--panel") options.panel = value;
        else if (flag == "--state") options.state = value;
        else if (flag == "--endpoints") endpoints = value;
        else if (!numeric) return Usage((flag + " wants a number").c_str());
        else if (flag == "--http-port") options.httpPort = static_cast<int>(number);
        else if (flag == "--https-port") options.httpsPort = static_cast<int>(number);
        else if (flag == "--fail-first") options.failFirst = static_cast<int>(number);
        else if (flag == "--force-update") options.forceUpdate = static_cast<int>(number);
        else if (flag == "--slow-ms") options.slowMs = static_cast<int>(number);
        else if (flag == "--cut-after") options.cutAfter = number;
        else if (flag == "--cut-first") options.cutFirst = static_cast<int>(number);
        else return Usage(("unknown option " + flag).c_str());
    }
    if (options.content.empty() || options.state.empty()) return Usage("--content and --state are needed");
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        devserver::DevServer server(options);
        const engine::OrderedJson line = {{"http", server.httpAddress()},
                                          {"https", server.httpsAddress()},
                                          {"caFile", server.caFile().string()}};
        if (!endpoints.empty() && !engine::WriteFileAtomically(endpoints, line.dump() + "\n")) {
            std::fprintf(stderr, "tazu-devserver: cannot write %s\n", endpoints.c_str());
            return 1;
        }
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
        while (!stopRequested) ::pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
