/*
 * Runs a real nginx process for the length of a test. The constructor finds the binary, picks a
 * loopback port, and has Start write a configuration, spawn nginx and wait for its pid file; a
 * port lost to another program leads to a new attempt. Start leaves the process id and a
 * descriptor for that process in pid_ and pidfd_, which the destructor needs to stop and reap it.
 * Requests are read back from the access log, whose line format Configuration sets, so
 * Configuration and Requests must change together.
 */
#include "support/Nginx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/io/Files.h"

// Handed to posix_spawn, so nginx runs with the test process's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace support {
namespace {

constexpr int kStartSeconds = 20;  // a loaded machine may take a while to start a process
// How long the destructor waits after SIGTERM before it sends SIGKILL.
constexpr int kStopSeconds = 10;

// Tries the usual sbin folders before PATH, since an ordinary user's PATH often leaves sbin out.
// The first executable match wins.
std::string FindNginx() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/local/nginx/sbin/nginx"})
        if (access(candidate, X_OK) == 0) return candidate;
    if (const char* path = getenv("PATH")) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty() && access((folder + "/nginx").c_str(), X_OK) == 0) return folder + "/nginx";
    }
    throw std::runtime_error("nginx is not installed: run scripts/install-deps");
}

// A path inside double quotes of the configuration. These folders are the caller's own; one that would need escaping
// (or that nginx would read as a variable) is refused rather than written into the configuration.
std::string Quoted(const fs::path& path) {
    // nginx would resolve a relative path against its own prefix, not against the test's current
    // folder, so the path is made absolute first.
    std::string text = fs::absolute(path).lexically_normal().string();
    // The bytes are compared as unsigned: as signed chars, the bytes of a UTF-8 name above 0x7F
    // would be negative, count as below 0x20 and be refused.
    for (unsigned char c : text)
        if (c == '"' || c == '\\' || c == '$' || c < 0x20) throw std::runtime_error("unusable folder for nginx: " + text);
    return '"' + text + '"';
}

std::string Configuration(const fs::path& root, const fs::path& work, int port) {
    std::ostringstream c;
    // With neither daemon nor master, the spawned process is the server itself, so its pid and
    // pidfd stand for the whole of nginx. The temporary paths are set because the built-in
    // defaults may lie in folders an ordinary user cannot write. $http_range comes last in the log
    // format, so Requests can take the rest of the line for it; $uri carries no query string, so
    // "/a.bin?x=1" is logged as "/a.bin".
    c << "daemon off;\n"
         "master_process off;\n"
         "worker_processes 1;\n"
         "pid " << Quoted(work / "nginx.pid") << ";\n"
         "error_log " << Quoted(work / "error.log") << " warn;\n"
         "events { worker_connections 1024; }\n"
         "http {\n"
         "  default_type application/octet-stream;\n"
         "  log_format requests '$request_method|$uri|$status|$http_range';\n"
         "  access_log " << Quoted(work / "access.log") << " requests;\n"
         "  log_not_found off;\n"
         "  client_body_temp_path " << Quoted(work / "temp/body") << ";\n"
         "  proxy_temp_path " << Quoted(work / "temp/proxy") << ";\n"
         "  fastcgi_temp_path " << Quoted(work / "temp/fastcgi") << ";\n"
         "  uwsgi_temp_path " << Quoted(work / "temp/uwsgi") << ";\n"
         "  scgi_temp_path " << Quoted(work / "temp/scgi") << ";\n"
         "  sendfile on;\n"
         "  tcp_nopush on;\n"
         "  tcp_nodelay on;\n"
         "  keepalive_timeout 60s;\n"
         "  keepalive_requests 100000;\n"
         "  server {\n"
         "    listen 127.0.0.1:" << port << ";\n"
         "    root " << Quoted(root) << ";\n"
         "    location / { }\n"
         "  }\n"
         "}\n";
    return c.str();
}

// A port on 127.0.0.1 that was free a moment ago. Another program may take it before nginx binds it; nginx then
// ends at once and the start is tried again on another port.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    // The port stays 0, which asks the kernel to choose a free one; getsockname then tells which
    // it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // The socket must be closed before nginx starts, or nginx could not bind the same port.
    close(fd);
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

}  // namespace

Nginx::Nginx(const fs::path& root, const fs::path& work) : work_(fs::absolute(work)) {
    const std::string binary = FindNginx();
    // nginx makes temp/body and its siblings itself, but not the folder above them.
    fs::create_directories(work_ / "temp");
    for (int attempt = 1;; ++attempt) {
        port_ = FreePort();
        if (Start(binary, root)) return;
        bool portTaken = ErrorLog().find("Address already in use") != std::string::npos;
        // Only an nginx that ended with the port taken is tried again, on a new port and at most
        // five times in all. What Start throws itself passes straight through.
        if (!portTaken || attempt == 5) throw std::runtime_error("nginx ended at start-up: " + ErrorLog());
    }
}

// On true, pid_ and pidfd_ belong to the running process. On the other ways out after a successful
// spawn the process is killed and reaped here, because the destructor does not run when the
// constructor throws.
bool Nginx::Start(const std::string& binary, const fs::path& root) {
    std::error_code ec;
    // Leftovers of an earlier attempt would mislead this one: an old pid file would read as
    // "serving", and an old error log could blame a taken port for another failure.
    fs::remove(work_ / "nginx.pid", ec);
    fs::remove(work_ / "error.log", ec);
    fs::remove(work_ / "output.log", ec);
    if (!engine::WriteFileAtomically(work_ / "nginx.conf", Configuration(root, work_, port_)))
        throw std::runtime_error("cannot write the nginx configuration");
    // nginx writes its pid file once its socket listens: connections wait in the socket's queue from then on, until
    // it accepts them. That file, or the process's end, is the event to wait for.
    int watch = inotify_init1(IN_CLOEXEC);
    // The watch is in place before the process starts, so the pid file cannot appear unseen. Both
    // events are asked for, to catch a file written in place as well as one renamed into the
    // folder.
    if (watch < 0 || inotify_add_watch(watch, work_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        if (watch >= 0) close(watch);
        throw std::runtime_error("cannot watch the nginx folder");
    }

    // argv below points into these strings, so the vector must stay unchanged until posix_spawn
    // returns. The -e option gives nginx its error log before it has read the configuration.
    std::vector<std::string> args = {binary, "-p", work_.string(), "-c", (work_ / "nginx.conf").string(),
                                     "-e", (work_ / "error.log").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string output = (work_ / "output.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code instead of setting errno.
    if (rc != 0) {
        close(watch);
        throw std::runtime_error("cannot start nginx: " + std::string(std::strerror(rc)));
    }
    // A pidfd becomes readable when its process ends, so a single poll can wait for the pid file
    // and for the exit. The child has not been reaped yet, so its pid cannot have passed to
    // another process.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(watch);
        throw std::runtime_error("cannot watch the nginx process");
    }

    bool serving = false, ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (!serving && !ended) {
        // Looked up before each wait: the file may be there already, and the folder watch also
        // wakes for other files, such as the logs.
        serving = fs::exists(work_ / "nginx.pid", ec);
        if (serving) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p[2] = {{watch, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        int n = poll(p, 2, static_cast<int>(left.count()));
        // A signal cut the wait short; the next round works out the time left from the same
        // deadline.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (p[0].revents) {
            // The events' content does not matter. Reading them empties the queue, so the next
            // poll sleeps again instead of returning at once.
            alignas(inotify_event) char events[4096];
            if (read(watch, events, sizeof events) < 0 && errno != EAGAIN && errno != EINTR) break;
        }
        ended = p[1].revents != 0;
    }
    close(watch);
    if (serving) return true;
    kill(pid_, SIGKILL);  // ended already, or silent past the limit
    waitpid(pid_, nullptr, 0);
    close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    // A process that hung is an error at once, while one that ended returns false, so the
    // constructor can look in the log for the cause.
    if (!ended) throw std::runtime_error("nginx did not start: " + ErrorLog());
    return false;
}

Nginx::~Nginx() {
    kill(pid_, SIGTERM);  // without a master, nginx ends at once and closes its connections
    pollfd p{pidfd_, POLLIN, 0};
    // A timeout gives 0 and a failed poll -1; both lead to SIGKILL, so the waitpid below cannot
    // hang on a process that ignores SIGTERM.
    if (poll(&p, 1, kStopSeconds * 1000) <= 0) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(pidfd_);
}

// Joins nginx's own log with what it printed to its output streams. A file that cannot be read
// counts as empty.
std::string Nginx::ErrorLog() const {
    return engine::ReadFile(work_ / "error.log").value_or("") + engine::ReadFile(work_ / "output.log").value_or("");
}

std::string Nginx::url(const std::string& path) const {
    // Drops one leading slash, so "a.bin" and "/a.bin" give the same address.
    std::string p = path.starts_with('/') ? path.substr(1) : path;
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + p;
}

std::vector<NginxRequest> Nginx::Requests() const {
    std::vector<NginxRequest> requests;
    std::ifstream log(work_ / "access.log");
    std::string line;
    while (std::getline(log, line)) {
        std::stringstream fields(line);
        NginxRequest r;
        std::string status;
        // "GET|/a.bin|206|bytes=0-99" splits into its four fields, while a cut-off "GET|/a.bin|20"
        // has no fourth field and is skipped.
        if (!std::getline(fields, r.method, '|') || !std::getline(fields, r.path, '|') ||
            !std::getline(fields, status, '|') || !std::getline(fields, r.range))
            continue;  // a line still being written
        r.status = std::atoi(status.c_str());
        // nginx logs "-" for a header the request did not have.
        if (r.range == "-") r.range.clear();
        requests.push_back(std::move(r));
    }
    return requests;
}

// `path` comes without its leading slash, which is added for the comparison; "/a.bin" would be
// compared as "//a.bin" and match nothing.
std::vector<std::string> Nginx::Ranges(const std::string& method, const std::string& path) const {
    std::vector<std::string> ranges;
    for (auto& r : Requests())
        if (r.method == method && r.path == "/" + path) ranges.push_back(r.range);
    return ranges;
}

}  // namespace support
