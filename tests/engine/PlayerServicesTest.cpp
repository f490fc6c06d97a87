/*
 * Steps a player by hand and checks the services around it: the clock, quitting, paths,
 * preferences, atomic writes, logging, JSON records and frame hooks. The PlayerTest fixture
 * supplies the player, a folder for its files and a log that collects messages. Preference tests
 * call RestartPlayer to load the store from disk again, so only values that were saved may come
 * back. Hook tests append a word per call to a vector and compare the order after each step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;

// The defaults of name and version differ from an empty text and zero, so a default that was kept
// can be told from a field that was merely cleared.
struct Sample {
    long long timestamp = 0;
    std::string name = "dflt";
    int version = 1;
};
ENGINE_JSON_RECORD(Sample, timestamp, name, version)

namespace {

class PlayerServicesTest : public support::PlayerTest {};

TEST_F(PlayerServicesTest, ManualClockStepsGameAndRealTimeTogether) {
    // The first frame starts at time 0, so after n frames the clock shows (n - 1) / 60 s: four
    // frames give 3 / 60.
    player().Step();
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_DOUBLE_EQ(Time::time(), 0);
    player().StepFrames(3);
    EXPECT_EQ(Time::frameCount(), 4);
    EXPECT_NEAR(Time::time(), 3.0 / 60, 1e-12);
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 60, 1e-12);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 3.0 / 60, 1e-12);
    player().AdvanceRealTime(0.5);  // real time moves inside the frame, game time does not
    EXPECT_NEAR(Time::realtimeSinceStartup(), 3.0 / 60 + 0.5, 1e-12);
    EXPECT_NEAR(Time::time(), 3.0 / 60, 1e-12);
}

TEST_F(PlayerServicesTest, QuitTakesEffectAfterTheFrame) {
    int quitting = 0;
    Application::AddQuittingHandler([&] { ++quitting; });
    player().Step();
    // Quit only asks for the end. The handlers run during the next step, once, and after that
    // further steps no longer count frames.
    Application::Quit();
    EXPECT_TRUE(Application::isPlaying());
    EXPECT_EQ(quitting, 0);
    player().Step();
    EXPECT_EQ(quitting, 1);
    EXPECT_TRUE(player().stopped());
    long frames = Time::frameCount();
    player().StepFrames(5);
    EXPECT_EQ(Time::frameCount(), frames);
    EXPECT_EQ(quitting, 1);
}

TEST_F(PlayerServicesTest, EnvironmentComesFromTheOptions) {
    EXPECT_EQ(Application::persistentDataPath(), (dir / "data").string());
    EXPECT_EQ(Application::streamingAssetsPath(), (dir / "packed").string());
    EXPECT_EQ(Application::temporaryCachePath(), (dir / "cache").string());
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::isEditor());
    Application::SetInternetReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
}

TEST_F(PlayerServicesTest, PreferencesPersistAcrossRestarts) {
    PlayerPrefs::SetInt("CacheVersion", 7);
    PlayerPrefs::SetString("hotUpdatePanelName", "panel_2.bundle");
    PlayerPrefs::SetString("gone", "x");
    PlayerPrefs::DeleteKey("gone");
    EXPECT_EQ(PlayerPrefs::GetInt("CacheVersion"), 7);
    // The caller's default comes back when the stored type does not match, the same as for a
    // missing key.
    EXPECT_EQ(PlayerPrefs::GetInt("hotUpdatePanelName", -1), -1);  // a text is not an integer
    EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");
    PlayerPrefs::Save();
    EXPECT_FALSE(fs::exists(dir / "data" / "prefs.json.tmp"));

    // Set after the last Save, so the restart must lose it.
    PlayerPrefs::SetInt("unsaved", 1);
    RestartPlayer();
    EXPECT_EQ(PlayerPrefs::GetInt("CacheVersion"), 7);
    EXPECT_EQ(PlayerPrefs::GetString("hotUpdatePanelName"), "panel_2.bundle");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
}

TEST_F(PlayerServicesTest, ACorruptPreferenceStoreIsReportedAndTreatedAsEmpty) {
    {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the restart. The object is never closed: the readable "CacheVersion": 3 in it must not
        // be taken over.
        std::ofstream(dir / "data" / "prefs.json") << "{\"CacheVersion\": 3, ";
    }
    RestartPlayer();
    EXPECT_FALSE(PlayerPrefs::HasKey("CacheVersion"));
    EXPECT_TRUE(log->Contains("corrupt"));
    PlayerPrefs::SetInt("CacheVersion", 4);
    PlayerPrefs::Save();
    RestartPlayer();
    EXPECT_EQ(PlayerPrefs::GetInt("CacheVersion"), 4);
}

// A store far larger than any game keeps (a sparse file here) is not read into memory, and a link in the store's
// place is not read through; both start empty, and the next save puts a real store there.
TEST_F(PlayerServicesTest, AHugeOrLinkedPreferenceStoreIsTreatedAsEmpty) {
    const fs::path store = dir / "data" / "prefs.json";
    const fs::path outside = dir / "outside.json";
    std::ofstream(outside) << "{\"CacheVersion\": 9}";
    for (bool huge : {true, false}) {
        SCOPED_TRACE(huge);
        // Clears what the previous pass saved, as create_symlink fails on an existing path. A
        // store that does not exist yet is no error here.
        fs::remove(store);
        if (huge) {
            // resize_file needs an existing file. The shift is done in uintmax_t because 50 << 30,
            // which is 53687091200 bytes, does not fit a 32-bit int.
            std::ofstream(store) << "{}";
            fs::resize_file(store, std::uintmax_t{50} << 30);
        } else {
            fs::create_symlink(outside, store);
        }
        RestartPlayer();
        EXPECT_FALSE(PlayerPrefs::HasKey("CacheVersion"));
        // Only the huge store is reported by its size; the linked one is a few bytes long and must
        // not give this message.
        EXPECT_EQ(log->Contains("larger than"), huge);
        PlayerPrefs::SetInt("CacheVersion", 4);
        PlayerPrefs::Save();
        // Save has to replace the link itself. Writing through it would change the outside file,
        // which is compared after the loop.
        EXPECT_FALSE(fs::is_symlink(store));
        EXPECT_LT(fs::file_size(store), 1000u);
        // Otherwise the message of the huge pass would still be found in the pass with the link.
        log->Clear();
    }
    EXPECT_EQ(ReadFile(outside).value(), "{\"CacheVersion\": 9}");
}

TEST_F(PlayerServicesTest, AtomicWriteReplacesTheWholeFile) {
    fs::path file = dir / "data" / "sub" / "versions.json";
    ASSERT_TRUE(WriteFileAtomically(file, std::string(10000, 'a')));
    // A shorter text over a longer one: a write in place that did not truncate would leave 9995
    // old bytes behind "short".
    ASSERT_TRUE(WriteFileAtomically(file, "short"));
    EXPECT_EQ(ReadFile(file).value(), "short");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    std::string error;
    // versions.json is a file, so it cannot serve as the folder of "x"; the failure must come back
    // as false with a reason.
    EXPECT_FALSE(WriteFileAtomically(dir / "data" / "sub" / "versions.json" / "x", "y", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PlayerServicesTest, LogFilterByType) {
    Debug::LogWarning("w1");
    Debug::SetLogTypeAllowed(LogType::Warning, false);
    Debug::LogWarning("w2");
    Debug::LogError("e1");
    // From here on plain logs and asserts are dropped while exceptions still pass. The warning
    // switch above affected warnings alone, so e1 was logged.
    Debug::SetFilterLogType(LogType::Error);
    Debug::Log("l1");
    Debug::LogException(std::runtime_error("x1"));
    EXPECT_FALSE(Debug::IsLogTypeAllowed(LogType::Assert));
    EXPECT_EQ(log->messages(LogType::Warning), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(log->messages(LogType::Error), (std::vector<std::string>{"e1"}));
    EXPECT_TRUE(log->messages(LogType::Log).empty());
    EXPECT_EQ(log->messages(LogType::Exception), (std::vector<std::string>{"x1"}));
}

// A handler that counts; swapped in and out while other threads log.
class Counting final : public ILogHandler {
public:
    // Atomic because several writer threads can be inside the same handler at once.
    std::atomic<long> count{0};
    void LogFormat(LogType, const Object*, const std::string&) override { ++count; }
    void LogException(const std::exception&, const Object*) override { ++count; }
};

TEST_F(PlayerServicesTest, HandlersCanBeSwappedWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            while (!stop) Debug::Log("from a thread");
        });
    long total = 0;
    for (int i = 0; i < 2000; ++i) {
        auto handler = std::make_shared<Counting>();
        Debug::SetLogHandler(handler);
        std::this_thread::yield();
        Debug::SetLogHandler(nullptr);
        total += handler->count;  // the old handler stays valid for threads that still hold it
    }
    // Must come before the joins, since the writers loop until they see it.
    stop = true;
    for (auto& w : writers) w.join();
    // How many lines meet a counting handler depends on scheduling, so no exact total can be
    // expected. The test is about getting through 2000 swaps with four threads logging.
    EXPECT_GE(total, 0);
}

TEST_F(PlayerServicesTest, RecordsKeepDefaultsAndNeverComeBackPartlyFilled) {
    // The timestamp is above 2^53 (9007199254740992), so a detour through a double would change
    // its last digits.
    auto full = ParseRecord<Sample>(R"({"timestamp": 1735689600123456789, "name": "n"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->timestamp, 1735689600123456789LL);  // 64-bit integers stay exact
    EXPECT_EQ(full->name, "n");
    EXPECT_EQ(full->version, 1);  // missing key keeps its default
    std::string error;
    // One field of the wrong type refuses the whole record, although the timestamp before it was
    // readable.
    EXPECT_FALSE(ParseRecord<Sample>(R"({"timestamp": 5, "name": 3})", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ParseRecord<Sample>(R"({"timestamp": 5, )"));
    EXPECT_FALSE(ParseRecord<Sample>("null"));
    // The keys come out in alphabetical order, not in the order the fields are declared.
    EXPECT_EQ(ToJson(Sample{}, 4), "{\n    \"name\": \"dflt\",\n    \"timestamp\": 0,\n    \"version\": 1\n}");
}

}  // namespace

namespace {

TEST_F(PlayerServicesTest, FrameHooksMayRemoveThemselvesAndAddOthers) {
    std::vector<std::string> ran;
    int self = 0;
    // The hook reads self by reference when it runs in a later step, by which time the returned id
    // has been stored.
    self = player().AddFrameHook([&] {
        ran.push_back("self");
        player().RemoveFrameHook(self);
        player().AddFrameHook([&] { ran.push_back("added"); });
    });
    player().AddFrameHook([&] { ran.push_back("next"); });
    player().Step();
    // Removing a hook during the pass must not skip the one behind it, and a hook added during the
    // pass waits for the next frame.
    EXPECT_EQ(ran, (std::vector<std::string>{"self", "next"}));
    player().Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"self", "next", "next", "added"}));
}

TEST_F(PlayerServicesTest, EndOfFrameCallsRunAfterTheFrameOrAtOnceOutsideOne) {
    std::vector<std::string> ran;
    player().CallAtEndOfFrame([&] { ran.push_back("outside"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"outside"}));
    player().AddFrameHook([&] {
        // Queues the calls in frame 1 only; without this the second step below would add to the
        // trace again.
        if (Time::frameCount() != 1) return;
        player().CallAtEndOfFrame([&] {
            ran.push_back("end");
            // A call queued while the end-of-frame calls run still belongs to this frame's end.
            player().CallAtEndOfFrame([&] { ran.push_back("asked by end"); });
        });
        ran.push_back("hook");
    });
    player().Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"outside", "hook", "end", "asked by end"}));
    player().Step();  // each call runs once
    EXPECT_EQ(ran.size(), 4u);
}

// The GUI closes its frame so: after the OnGUI step (no longer inside it), before the calls queued for the frame's end.
TEST_F(PlayerServicesTest, GuiHooksRunAfterTheGuiStepAndBeforeTheEndOfFrameCalls) {
    std::vector<std::string> ran;
    int gui = 0;
    player().AddFrameHook([&] {
        ran.push_back("frame");
        player().CallAtEndOfFrame([&] { ran.push_back("end"); });
        // gui stays 0 until the first frame has added the hook, so later frames do not add a
        // second one.
        if (!gui) gui = player().AddGuiHook([&] { ran.push_back(player().inGuiStep() ? "gui, in the step" : "gui"); });
    });
    player().Step();  // a hook added before the step runs in the same frame
    EXPECT_EQ(ran, (std::vector<std::string>{"frame", "gui", "end"}));
    // RemoveFrameHook also takes the id of a GUI hook. The frame hook stays, and as gui is not 0
    // it adds no new one.
    player().RemoveFrameHook(gui);
    player().Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"frame", "gui", "end", "frame", "end"}));
}

}  // namespace
