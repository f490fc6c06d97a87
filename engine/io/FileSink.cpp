#include "engine/io/FileSink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "engine/io/DataFolders.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Bodies wait for their writer in blocks of this size from the writers' pool, so that neither the feeding thread nor
// the writer allocates memory for each piece of a body; pieces that come while the writer is busy share a block.
// Blocks are mapped for themselves, outside the allocator's heaps: bodies never swell a thread's heap, so that
// freeing some small object later never makes a thread (the main thread among them) give megabytes back to the
// system in one go.
constexpr size_t kBlockBytes = 256 * 1024;
// Blocks kept for reuse while no body needs them (4 MiB).
constexpr size_t kPooledBlocks = 16;

}  // namespace

void FileSink::BlockUnmap::operator()(char* bytes) const { ::munmap(bytes, kBlockBytes); }

// A block of a body: `size` bytes filled from its start.
struct FileSink::Block {
    BlockBytes bytes;
    size_t size = 0;
};

struct FileSink::State {
    fs::path path;
    std::optional<uint64_t> keep;
    bool computeMd5 = false;
    size_t lane = 0;
    std::function<void()> onFinished;  // called by the writer, with queueMutex held

    // Shared with the caller: guarded by `queueMutex`.
    mutable std::mutex queueMutex;
    std::deque<Block> chunks;
    size_t queuedBytes = 0;  // bytes in `chunks`
    bool finishing = false;
    bool finished = false;
    bool scheduled = false;  // waiting in or worked on by its writer
    std::string error;
    std::optional<std::string> md5;

    // The writer's own.
    int fd = -1;
    bool opened = false;
    EVP_MD_CTX* digest = nullptr;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (digest) EVP_MD_CTX_free(digest);
    }
};

namespace {

using State = FileSink::State;

// Hashes the bytes that the file keeps, read back from it.
bool HashKept(State& s, uint64_t keep, std::string& error) {
    std::vector<char> buffer(1 << 20);
    for (uint64_t at = 0; at < keep;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), keep - at));
        ssize_t n = ::pread(s.fd, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "Cannot read " + s.path.string() + ": " + (n < 0 ? std::strerror(errno) : "it is shorter");
            return false;
        }
        EVP_DigestUpdate(s.digest, buffer.data(), static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    return true;
}

// Opens the file on first work; false, with the error, when it cannot.
bool OpenFile(State& s, std::string& error) {
    if (s.opened) return s.fd >= 0;
    s.opened = true;
    s.fd = DataFolders::OpenForWriting(s.path, s.keep.has_value(), &error);
    if (s.fd < 0) return false;
    if (s.computeMd5) {
        s.digest = EVP_MD_CTX_new();
        EVP_DigestInit_ex(s.digest, EVP_md5(), nullptr);
    }
    if (!s.keep) return true;
    struct stat info {};
    if (::fstat(s.fd, &info) != 0 || static_cast<uint64_t>(info.st_size) < *s.keep) {
        error = "Cannot continue " + s.path.string() + ": it holds fewer than " + std::to_string(*s.keep) + " bytes";
        return false;
    }
    // Anything after the kept bytes (written by an earlier transfer after they were counted) is cut.
    if (::ftruncate(s.fd, static_cast<off_t>(*s.keep)) != 0 || ::lseek(s.fd, 0, SEEK_END) < 0) {
        error = WriteErrorText(s.path, errno);
        return false;
    }
    return !s.digest || HashKept(s, *s.keep, error);
}

bool WriteAll(State& s, const FileSink::Block& chunk, std::string& error) {
    if (s.digest) EVP_DigestUpdate(s.digest, chunk.bytes.get(), chunk.size);
    const char* data = chunk.bytes.get();
    size_t left = chunk.size;
    while (left > 0) {
        ssize_t n = ::write(s.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = WriteErrorText(s.path, errno);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Closes the file and publishes the outcome (called with the queue lock held).
void Close(State& s, bool ok, std::string error) {
    if (s.fd >= 0 && ::close(s.fd) != 0 && ok) {
        error = WriteErrorText(s.path, errno);
        ok = false;
    }
    s.fd = -1;
    if (!error.empty()) s.error = std::move(error);  // a failure noted earlier (a lack of memory) stays otherwise
    if (ok && s.error.empty() && s.digest) {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(s.digest, value, &length);
        s.md5 = ToHex(value, length);
    }
    // Freed here by the writer, not later by whichever thread lets the sink go (the main thread, most often).
    if (s.digest) EVP_MD_CTX_free(s.digest);
    s.digest = nullptr;
    s.finished = true;
    s.chunks.clear();
    s.queuedBytes = 0;
    if (s.onFinished) s.onFinished();
}

}  // namespace

// Writes what the file has queued, then closes it when it is finishing; returns when nothing is left for now.
void FileWriters::Work(State& s) {
    for (;;) {
        FileSink::Block chunk;
        bool finishing = false;
        {
            std::lock_guard lock(s.queueMutex);
            if (s.finished) {
                s.scheduled = false;
                return;
            }
            if (!s.chunks.empty()) {
                chunk = std::move(s.chunks.front());
                s.chunks.pop_front();
            } else {
                finishing = s.finishing;
                if (!finishing) {
                    s.scheduled = false;
                    return;
                }
            }
        }
        std::string error;
        bool ok = OpenFile(s, error) && (chunk.size == 0 || WriteAll(s, chunk, error));
        const size_t written = chunk.size;
        GiveBlock(std::move(chunk.bytes));
        std::lock_guard lock(s.queueMutex);
        s.queuedBytes -= written;  // taken off the queue above, so the count holds it
        if (!ok || finishing) {
            Close(s, ok, std::move(error));
            s.scheduled = false;
            return;
        }
    }
}

namespace {

// Hands the state to its writer unless it is there already (called with the queue lock held).
void Kick(const std::shared_ptr<FileWriters>& writers, const std::shared_ptr<State>& state) {
    if (state->scheduled) return;
    state->scheduled = true;
    writers->Schedule(state);
}

}  // namespace

FileWriters::FileWriters() {
    for (auto& lane : lanes_) lane.thread = std::thread([this, &lane] { Run(lane); });
}

FileWriters::~FileWriters() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard lock(lane.mutex);
            lane.stop = true;
        }
        lane.wake.notify_one();
    }
    for (auto& lane : lanes_) lane.thread.join();
}

void FileWriters::Schedule(const std::shared_ptr<FileSink::State>& state) {
    Lane& lane = lanes_[state->lane % kLanes];
    {
        std::lock_guard lock(lane.mutex);
        lane.work.push_back(state);
    }
    lane.wake.notify_one();
}

FileSink::BlockBytes FileWriters::TakeBlock() {
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto block = std::move(pool_.back());
            pool_.pop_back();
            return block;
        }
    }
    void* bytes = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) throw std::bad_alloc();
    return FileSink::BlockBytes(static_cast<char*>(bytes));
}

void FileWriters::GiveBlock(FileSink::BlockBytes block) {
    if (!block) return;
    std::lock_guard lock(poolMutex_);
    if (pool_.size() < kPooledBlocks) pool_.push_back(std::move(block));
}

void FileWriters::Run(Lane& lane) {
    for (;;) {
        std::shared_ptr<FileSink::State> state;
        {
            std::unique_lock lock(lane.mutex);
            lane.wake.wait(lock, [&] { return lane.stop || !lane.work.empty(); });
            if (lane.work.empty()) return;  // stopping, and everything queued is written
            state = std::move(lane.work.front());
            lane.work.pop_front();
        }
        Work(*state);
    }
}

FileSink::FileSink(std::shared_ptr<FileWriters> writers, fs::path path, std::optional<uint64_t> keep,
                   bool computeMd5, std::function<void()> finished)
    : state_(std::make_shared<State>()), writers_(std::move(writers)) {
    state_->path = std::move(path);
    state_->keep = keep;
    state_->computeMd5 = computeMd5;
    state_->onFinished = std::move(finished);
    state_->lane = std::hash<std::string>{}(state_->path.string());
}

FileSink::~FileSink() { Finish(); }

void FileSink::Write(const char* data, size_t size) {
    if (size == 0) return;
    State& s = *state_;
    std::lock_guard lock(s.queueMutex);
    if (s.finishing || s.finished) return;
    try {
        while (size > 0) {
            if (s.chunks.empty() || s.chunks.back().size == kBlockBytes) s.chunks.push_back({writers_->TakeBlock(), 0});
            Block& block = s.chunks.back();
            const size_t n = std::min(size, kBlockBytes - block.size);
            std::memcpy(block.bytes.get() + block.size, data, n);
            block.size += n;
            s.queuedBytes += n;
            data += n;
            size -= n;
        }
    } catch (const std::bad_alloc&) {
        // Nothing more is taken; what is queued is still written, and the file reports the lack of memory.
        s.error = std::string(kOutOfStorage) + " Cannot keep received bytes for " + s.path.string();
        s.finishing = true;
        Kick(writers_, state_);
        return;
    }
    Kick(writers_, state_);  // written as it comes, so that a file holds what was received even after a crash
}

void FileSink::Finish() {
    std::lock_guard lock(state_->queueMutex);
    if (state_->finishing || state_->finished) return;
    state_->finishing = true;
    Kick(writers_, state_);
}

bool FileSink::finished() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->finished;
}

size_t FileSink::queuedBytes() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->queuedBytes;
}

std::string FileSink::error() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->error;
}

std::optional<std::string> FileSink::md5() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->error.empty() ? state_->md5 : std::nullopt;
}

}  // namespace engine
