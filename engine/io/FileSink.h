#pragma once
// A file written off the calling thread: the caller queues chunks, one of the player's background writers writes them
// in order (computing the MD5 of the whole file on the way when asked), and the caller looks later whether the file
// is finished. Neither the main thread nor the network thread ever waits on the disk. Nothing queued is ever
// dropped: a sink that goes away unfinished is still written out, so a file holds everything that was received for
// it. Successive sinks of one path are written by the same writer, in the order they were made.
//
// Threads: a sink is used by one thread at a time (the thread that feeds it; its queries may come from any thread);
// the writers run on their own threads. Fields shared between the two are guarded by the state's queue lock.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class FileWriters;

class FileSink {
public:
    // Opens `path` (creating its folder) when the writer first gets to it, never through a symbolic link (a link
    // at the path or on its way is replaced: DataFolders). With `keep`, the file keeps its first
    // `keep` bytes (anything after them is cut) and the chunks follow them; a file shorter than that fails. Without
    // it the file is created or emptied. With `computeMd5` the MD5 covers the whole file: the kept bytes are read
    // back once, the rest is hashed as it is written.
    // `finished`, when given, is called on the writer once the file is finished (closed or failed), with the state's
    // lock held, so that whoever waits for finished() can look again at once; it must not block.
    FileSink(std::shared_ptr<FileWriters> writers, std::filesystem::path path, std::optional<uint64_t> keep,
             bool computeMd5, std::function<void()> finished = {});
    ~FileSink();  // finishes: what is queued is still written, without waiting for it here
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Write(const char* data, size_t size);
    // No more chunks: the file is closed once they are written.
    void Finish();

    // Everything queued is written and the file closed (or writing failed).
    bool finished() const;
    size_t queuedBytes() const;
    // Why writing failed; empty when it did not. A lack of storage or memory reads as engine::kOutOfStorage.
    std::string error() const;
    // The MD5 of the whole file, lower-case hex, once finished without error (when asked for).
    std::optional<std::string> md5() const;

    struct State;
    struct Block;
    // Memory of a block, mapped for it alone (see FileSink.cpp).
    struct BlockUnmap {
        void operator()(char* bytes) const;
    };
    using BlockBytes = std::unique_ptr<char, BlockUnmap>;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<FileWriters> writers_;
};

// The player's background writers. Each path stays with one writer, so the chunks of a file, and the files of
// successive sinks of one path, are written in order; two writers let two files be written and hashed at once.
// Safe from any thread.
class FileWriters {
public:
    FileWriters();
    ~FileWriters();  // writes out what is queued, then stops
    FileWriters(const FileWriters&) = delete;
    FileWriters& operator=(const FileWriters&) = delete;

    void Schedule(const std::shared_ptr<FileSink::State>& state);
    // Blocks for bodies waiting to be written, reused rather than allocated for each piece of a body.
    FileSink::BlockBytes TakeBlock();
    void GiveBlock(FileSink::BlockBytes block);

private:
    static constexpr size_t kLanes = 2;
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<FileSink::State>> work;  // guarded by mutex
        bool stop = false;                                  // guarded by mutex
        std::thread thread;
    };
    void Run(Lane& lane);
    void Work(FileSink::State& state);
    std::mutex poolMutex_;
    std::vector<FileSink::BlockBytes> pool_;  // guarded by poolMutex_
    Lane lanes_[kLanes];
};

}  // namespace engine
