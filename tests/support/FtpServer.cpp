/*
 * Runs a Python FTP server as a child process and steers it through files in the work folder. The
 * constructor writes the script and an empty fault table, spawns the child and reads the port that
 * it prints. Each fault call rewrites the JSON table, which the child reads whenever it opens a
 * file; a stalled transfer reports back by creating a marker file. The destructor ends and reaps
 * the child.
 */
#include "support/FtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "engine/io/Files.h"

extern char** environ;

namespace support {
namespace {

// The server's own program. Faulty files are wrapped when opened; the fault table is read again for every file.
constexpr const char* kScript = R"PY(
import json, logging, os, sys, time
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

root, faults_path, marks = sys.argv[1], sys.argv[2], sys.argv[3]
logging.basicConfig(level=logging.WARNING)

def faults():
    try:
        with open(faults_path) as f:
            return json.load(f)
    except Exception:
        return {}

class Faulty:
    def __init__(self, f, name, drop_after, stall, slow):
        self._f, self._name, self._left, self._stall, self._slow = f, name, drop_after, stall, slow
    def read(self, n=-1):
        if self._slow:
            time.sleep(self._slow / 1000.0)
            n = 1024 if n is None or n < 0 else min(n, 1024)
        if self._stall:
            open(os.path.join(marks, "stalled-" + self._name.replace("/", "_")), "w").close()
            while True:
                time.sleep(1)
        if self._left is not None:
            if self._left <= 0:
                raise OSError("connection dropped by the test")
            n = self._left if n is None or n < 0 else min(n, self._left)
            data = self._f.read(n)
            self._left -= len(data)
            return data
        return self._f.read(n)
    def __getattr__(self, name):
        return getattr(self._f, name)

class FaultyFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        name = os.path.relpath(filename, root)
        table = faults()
        drop = table.get("dropAfter", {}).get(name)
        stall = table.get("stall", {}).get(name, False)
        slow = table.get("slow", {}).get(name, 0)
        return Faulty(f, name, drop, stall, slow) if drop is not None or stall or slow else f

authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
FTPHandler.authorizer = authorizer
FTPHandler.abstracted_fs = FaultyFS
FTPHandler.use_sendfile = False
server = ThreadedFTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)PY";

// Reads byte by byte up to the newline, so "40123\n" gives 40123. Returns 0 after 20 s or when the
// pipe closes first, as it does when the child exits early; the constructor treats 0 as a failed
// start.
int ReadPort(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return std::stoi(line);
        line += c;
    }
    return 0;
}

}  // namespace

FtpServer::FtpServer(std::filesystem::path root, std::filesystem::path workFolder)
    : root_(std::move(root)), work_(std::move(workFolder)) {
    std::filesystem::create_directories(work_);
    engine::WriteFileAtomically(work_ / "ftpserver.py", kScript);
    // The table must exist before the child can open its first file.
    WriteFaults();
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 below gives it the write end
    // as standard output, without that flag.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("ftp server: pipe");
    std::string log = (work_ / "ftpserver.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv points into these strings, so they must live until posix_spawn returns. Their order is
    // the script's sys.argv: root, fault table, marker folder.
    std::string script = (work_ / "ftpserver.py").string(), rootText = root_.string(),
                faults = (work_ / "faults.json").string(), marks = work_.string();
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), rootText.data(), faults.data(),
                    marks.data(), nullptr};
    int rc = posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv, environ);
    // The parent's write end is closed next; while it stayed open, `ReadPort` would not see the
    // end of the pipe when the child dies.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("ftp server: cannot start /usr/bin/python3");
    }
    port_ = ReadPort(out[0]);
    ::close(out[0]);
    if (port_ <= 0) throw std::runtime_error("ftp server did not start; see " + log);
}

FtpServer::~FtpServer() {
    // Without a child `pid_` is not positive, and kill with -1 would signal every process this
    // user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Allows 200 waits of 10 ms, about 2 s, for a normal end before SIGKILL. waitpid also reaps
    // the child, so no zombie stays behind.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string FtpServer::url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + (path.rfind('/', 0) == 0 ? path : "/" + path);
}

// The name must match the script's os.path.relpath: "a/b.bin", without a leading slash. The limit
// counts bytes read from the file; 0 fails the first read.
void FtpServer::DropAfter(const std::string& name, size_t bytes) {
    dropAfter_[name] = static_cast<long long>(bytes);
    WriteFaults();
}

void FtpServer::Stall(const std::string& name) {
    stall_[name] = true;
    WriteFaults();
}

// The marker is created at the first read of the stalled file, so true means that the transfer has
// really started. The flattening must stay the same as in the script: "a/b.bin" becomes
// "stalled-a_b.bin".
bool FtpServer::Stalling(const std::string& name) const {
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    return std::filesystem::exists(work_ / ("stalled-" + flat));
}

// At 50 ms, a file of 10 KiB takes at least 500 ms.
void FtpServer::Slow(const std::string& name, int millisecondsPerKilobyte) {
    slow_[name] = millisecondsPerKilobyte;
    WriteFaults();
}

void FtpServer::ClearFaults() {
    dropAfter_.clear();
    stall_.clear();
    slow_.clear();
    WriteFaults();
}

// Written atomically because the child may read it at any moment: it takes a table that it cannot
// parse as no faults at all.
void FtpServer::WriteFaults() {
    nlohmann::json table = {{"dropAfter", dropAfter_}, {"stall", stall_}, {"slow", slow_}};
    engine::WriteFileAtomically(work_ / "faults.json", table.dump());
}

}  // namespace support
