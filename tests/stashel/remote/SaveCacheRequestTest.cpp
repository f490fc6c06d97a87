// One write into the remote-file cache: a file of the same length left alone, a file of another length replaced and
// the total moved by the difference, no cache before Init, and a write broken off by a full disk or a kill never
// leaving a truncated file under the cache's name.
#include "stashel/remote/SaveCacheRequest.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "CacheFixture.h"
#include "engine/io/Files.h"

using namespace cachetest;

namespace {

std::size_t ThreadCount() {
    std::error_code error;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task", error), {}));
}

// Files written by this process may grow to `limit` bytes; writing past it fails with EFBIG, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

class SaveCacheRequestTest : public CacheFixture {
protected:
    std::string Cached() { return SandboxStorage::GetCacheFilePath("https://example.com/a.png"); }
    std::string Temporary() { return Cached() + std::string(engine::kAtomicWriteSuffix); }
};

TEST_F(SaveCacheRequestTest, WithoutInitNothingIsCached) {
    auto request = Save(Cached(), std::string(10, 'a'));
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_FALSE(request->error.has_value());
    EXPECT_FALSE(fs::exists(Cache()));  // the save makes no folder
    EXPECT_EQ(SandboxStorage::CurSize(), 0u);
    const auto errors = log->messages(engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("SaveCacheRequest:" + Cached() + ",")) << errors[0];
}

// A cached file of `before` bytes ("" for none) and a save of `after` bytes. The caller's size is the Part's own
// count, the new length minus the old one, which wraps when the new content is shorter.
TEST_F(SaveCacheRequestTest, ASaveCountsWhatItWroteAndLeavesAFileOfTheSameLengthAlone) {
    struct Row {
        std::string name;
        std::size_t before;  // 0: no cached file
        std::size_t after;
        Result result;
        std::uint64_t total;
    };
    const Row rows[] = {
        {"new file", 0, 40, Result::Success, 40},
        {"longer content", 10, 40, Result::Success, 40},
        {"shorter content", 100, 30, Result::Success, 30},
        {"same length, other content", 10, 10, Result::Failed, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Cache());
        if (row.before) Put(Cached(), row.before, 1, 'o');
        SandboxStorage::Init();
        log->Clear();
        auto request = Save(Cached(), std::string(row.after, 'n'), std::uint64_t(row.after) - row.before);
        EXPECT_EQ(request->result, row.result);
        EXPECT_FALSE(request->error.has_value());
        const char kept = row.result == Result::Success ? 'n' : 'o';
        EXPECT_EQ(engine::ReadFile(Cached()), std::string(row.result == Result::Success ? row.after : row.before, kept));
        EXPECT_EQ(SandboxStorage::CurSize(), row.total);
        ExpectTotalIsTheFolder();
        EXPECT_TRUE(log->lines().empty());
    }
}

TEST_F(SaveCacheRequestTest, AFullDiskKeepsTheOldFileAndTheTotal) {
    Put(Cached(), 100, 1, 'o');
    SandboxStorage::Init();
    std::shared_ptr<SaveCacheRequest> request;
    {
        FileSizeLimit full(1000);
        request = Save(Cached(), std::string(5000, 'n'));
    }
    EXPECT_EQ(request->result, Result::Failed);
    EXPECT_EQ(engine::ReadFile(Cached()), std::string(100, 'o'));
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_EQ(SandboxStorage::CurSize(), 100u);
    ExpectTotalIsTheFolder();
    EXPECT_TRUE(log->Contains("SaveCacheRequest:" + Cached() + ","));
}

// The save runs in a child process whose file size is capped: the kernel kills it with SIGXFSZ in the middle of the
// write, with nothing after that moment run. The process forks while it has a single thread.
TEST_F(SaveCacheRequestTest, AKillDuringAWriteLeavesNoTruncatedFile) {
    Put(Cached(), 100, 1, 'o');
    SandboxStorage::Init();
    ASSERT_EQ(ThreadCount(), 1u);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit capped{};
        getrlimit(RLIMIT_FSIZE, &capped);
        capped.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &capped);
        SandboxStorage::DownLoadFinish(100000, Cached(), std::string(100000, 'n'));
        player().StepFrames(5);
        _exit(0);  // not reached: the write is killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    // Killed in the middle: the temporary sibling holds part of the content, the cache's name the old file whole.
    std::error_code ec;
    EXPECT_EQ(fs::file_size(Temporary(), ec), 4096u);
    EXPECT_EQ(engine::ReadFile(Cached()), std::string(100, 'o'));

    // The next start removes the leftover and counts what is there.
    RestartPlayer();
    SandboxStorage::Init();
    EXPECT_FALSE(fs::exists(Temporary()));
    EXPECT_EQ(SandboxStorage::CurSize(), 100u);
    ExpectTotalIsTheFolder();
}

}  // namespace
