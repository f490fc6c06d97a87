// tazu-devserver: the local configuration and content service (see tools/devserver/DevServer.h).
//
//     tazu-devserver --content build/demo/site/cdn --config tools/demo/config --state build/demo/service
//         [--panel FILE] [--http-port N] [--https-port N] [--content-https] [--endpoints FILE]
//         [--fail-first N] [--force-update 0|1|2] [--slow-ms N] [--cut-after BYTES] [--cut-first N]
//
// Prints one JSON line with its addresses and CA file (also written to --endpoints), then serves until SIGINT or
// SIGTERM. `--help` says what each switch does.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "tools/devserver/DevServer.h"

namespace {

// The handler writes this and main's waiting loop reads it. volatile sig_atomic_t is the type that
// C++ lets a signal handler store to, and it makes the loop read the value afresh on each pass.
volatile std::sig_atomic_t stopRequested = 0;
// Does nothing but set the flag, because very little may be called from inside a handler. Its
// return also ends the pause() in main, which then sees the flag.
void OnSignal(int) { stopRequested = 1; }

constexpr const char* kUsage =
    "usage: tazu-devserver --content DIR --state DIR [options]\n"
    "The local configuration and content service: HTTP and HTTPS on 127.0.0.1, the HTTPS certificate from an\n"
    "authority made at start. Prints one JSON line with its addresses and CA file, then serves until SIGINT or\n"
    "SIGTERM.\n"
    "  --content DIR      the published set (versions.json, manifests, bundles), served under /cdn/\n"
    "  --state DIR        where the authority's and the server's certificates and keys are written\n"
    "  --config DIR       appConfig.json and hotUpdate.json, the two replies of the configuration service\n"
    "                     (absent files answer defaults)\n"
    "  --panel FILE       a downloadable update panel, served under /panels/ and named in the information\n"
    "  --http-port N      the HTTP listener's port (default: any free one)\n"
    "  --https-port N     the HTTPS listener's port (default: any free one)\n"
    "  --content-https    the information points at the content over HTTPS instead of HTTP\n"
    "  --endpoints FILE   also write the JSON line with the addresses to FILE\n"
    "  --fail-first N     answer the first N hot-update information requests with status 500\n"
    "  --force-update N   put N in the information's forceUpdate (1 demands a store update)\n"
    "  --slow-ms N        pause N milliseconds before each 64 KiB chunk of a content body\n"
    "  --cut-after BYTES  drop the connection after BYTES bytes of a content body ...\n"
    "  --cut-first N      ... for the first N bodies only (default: every body)\n"
    "  --help             this text\n";

// The text is printed before the call returns and the pointer is not kept, so callers may pass
// c_str() of a temporary string. The result 2 becomes the exit status for wrong options.
int Usage(const char* why) {
    std::fprintf(stderr, "tazu-devserver: %s\n%s", why, kUsage);
    return 2;
}

// True only if the whole text is one decimal number. "8080" passes; "80x" stops at the x and
// fails, although value is then 80; an empty text fails because end has not moved from the start.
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
        // The switches that stand alone are handled before a value is asked for, so they may come
        // last on the command line.
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (flag == "--content-https") {
            options.contentOverHttps = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(("no value after " + flag).c_str());
        // Steps over the value here, and the loop's own ++i then moves to the next flag.
        const char* value = argv[++i];
        long long number = 0;
        // Tried on each value, but a failure matters only after the text options below have been
        // ruled out. Their order counts: "--content site/cdn" is matched before the number check,
        // whereas "--slow-ms fast" reaches it and is refused. A new text option belongs above that
        // check, a numeric one below it.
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
    // Installed before the server is built, so that a stop signal during a slow start sets the
    // flag instead of killing the process; the loop below then ends at its first test.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Writing to a connection that the client has closed raises SIGPIPE, which by default ends the
    // process. Ignored, the write fails with an error instead and the service can go on.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        // Lives until the try block is left, so its destructor runs after the stop signal and also
        // on the early return below.
        devserver::DevServer server(options);
        const engine::OrderedJson line = {{"http", server.httpAddress()},
                                          {"https", server.httpsAddress()},
                                          {"caFile", server.caFile().string()}};
        // Written before the line is printed, so a script that waits for the printed line finds
        // the file already there.
        if (!endpoints.empty() && !engine::WriteFileAtomically(endpoints, line.dump() + "\n")) {
            std::fprintf(stderr, "tazu-devserver: cannot write %s\n", endpoints.c_str());
            return 1;
        }
        std::printf("%s\n", line.dump().c_str());
        // Standard output to a pipe or file is buffered in full, and the process now sleeps.
        // Without the flush a waiting reader would not get the line.
        std::fflush(stdout);
        while (!stopRequested) ::pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
