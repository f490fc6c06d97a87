// What the scheduler costs per request, against calling the same actions straight from a vector.
//   actions:  ActionRequest::CallAsync for each action, then frame runs that start and complete them. Each action
//             captures what deferred callbacks capture in the system: a shared owner (its own) and a pointer;
//   requests: plain requests reused through Reset and sent; each is started in one frame run, given its result by
//             the benchmark after that frame and completed in the next frame run;
//   peer:     a loop over std::vector<std::function<void()>> holding the same actions.
// The player runs on its real clock with the Scheduler component on a scene object and the component's defaults: the
// time slice on (1/30 s, tested after every start and completion) and a cap of 10000 running requests per queue. A
// million requests filed at once wait in their queue, and frames are stepped until all of them are done. Every
// request goes through the same steps whatever the batch; only the number waiting at once differs. Allocations are
// counted by replacing the global operator new.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "stashel/core/ActionRequest.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Scheduler.h"
#include "support/TempDir.h"

namespace {
uint64_t allocations = 0;  // the benchmark is single-threaded

void* Allocate(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
    ++allocations;
    std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using stashel::ActionRequest;
using stashel::Request;

constexpr size_t kTotal = 1'000'000;
constexpr size_t kBatch = 1'000;  // requests filed per frame in the main runs
constexpr int kRounds = 9;        // the median of the rounds is reported

volatile uint64_t sink = 0;

struct Run {
    double nsPerItem;
    double allocsPerItem;
};

template <class F>
Run Time(size_t items, F&& run) {
    uint64_t before = allocations;
    auto start = Clock::now();
    run();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return {ns / static_cast<double>(items), static_cast<double>(allocations - before) / static_cast<double>(items)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What an action works on; each action shares the ownership of its own item.
struct Item {
    uint64_t value;
};

auto MakeAction(std::shared_ptr<Item> item, uint64_t* sum) {
    return [item = std::move(item), sum] { *sum += item->value; };
}
using Action = decltype(MakeAction(nullptr, nullptr));
static_assert(sizeof(Action) == sizeof(std::shared_ptr<Item>) + sizeof(uint64_t*));

class Bench {
public:
    explicit Bench(engine::Player& player) : player_(player) {
        actions_.reserve(kTotal);
        plain_.reserve(kTotal);
        for (uint64_t i = 0; i < kTotal; ++i) {
            actions_.push_back(MakeAction(std::make_shared<Item>(Item{i}), &sum_));
            plain_.emplace_back(actions_.back());
        }
        requests_.reserve(kTotal);
        for (size_t i = 0; i < kTotal; ++i) requests_.push_back(std::make_shared<Request>());
    }

    Run PlainLoop() {
        return Time(kTotal, [&] {
            for (const auto& action : plain_) action();
            sink = sum_;
        });
    }

    // `batch` actions are filed, then frames run until all of them are done (one frame while the batch is within
    // the cap).
    Run Actions(size_t batch) {
        return Time(kTotal, [&] {
            for (size_t begin = 0; begin < kTotal; begin += batch) {
                size_t end = std::min(kTotal, begin + batch);
                for (size_t i = begin; i < end; ++i) ActionRequest::CallAsync(actions_[i]);
                do player_.Step();
                while (Working("ActionRequest"));
            }
            sink = sum_;
        });
    }

    // `batch` requests are sent, then frames run until all of them are done: after each frame the requests that it
    // started get their result, and the next frame completes them. Within the cap that is one frame that starts the
    // batch and one that completes it.
    Run Requests(size_t batch) {
        return Time(kTotal, [&] {
            for (size_t begin = 0; begin < kTotal; begin += batch) {
                size_t end = std::min(kTotal, begin + batch);
                for (size_t i = begin; i < end; ++i) {
                    requests_[i]->Reset();
                    requests_[i]->SendRequest();
                }
                size_t next = begin;  // requests are started in the order they were sent
                do {
                    player_.Step();
                    for (; next < end && requests_[next]->status == Request::Status::Processing; ++next)
                        requests_[next]->SetResult(Request::Result::Success);
                } while (Working("Request"));
            }
        });
    }

private:
    static bool Working(std::string_view key) {
        const stashel::RequestQueue* queue = stashel::Scheduler::FindQueue(key);
        return queue && queue->working();
    }

    engine::Player& player_;
    uint64_t sum_ = 0;
    std::vector<Action> actions_;                // handed to CallAsync as a caller's lambda is: copied
    std::vector<std::function<void()>> plain_;  // the peer's copies, made here
    std::vector<std::shared_ptr<Request>> requests_;
};

}  // namespace

int main() {
    support::TempDir dir;
    engine::PlayerOptions options;
    options.persistentDataPath = (dir / "data").string();
    options.streamingAssetsPath = (dir / "packed").string();
    options.temporaryCachePath = (dir / "cache").string();
    options.manualClock = false;
    options.randomSeed = 1;
    engine::Player player(options);
    engine::GameObject::Create("Stashel")->AddComponent<stashel::Scheduler>();
    player.Step();
    Bench bench(player);

    // Against the plain loop, interleaved round by round so that a slow moment of the machine hits both sides.
    // The action pool holds about one batch here.
    bench.Actions(kBatch);
    bench.Requests(kBatch);
    std::vector<double> plainNs, actionNs, requestNs, actionRatio, requestRatio, actionAllocs;
    for (int round = 0; round < kRounds; ++round) {
        Run plain = bench.PlainLoop();
        Run actions = bench.Actions(kBatch);
        Run requests = bench.Requests(kBatch);
        plainNs.push_back(plain.nsPerItem);
        actionNs.push_back(actions.nsPerItem);
        requestNs.push_back(requests.nsPerItem);
        actionRatio.push_back(actions.nsPerItem / plain.nsPerItem);
        requestRatio.push_back(requests.nsPerItem / plain.nsPerItem);
        actionAllocs.push_back(actions.allocsPerItem);
    }
    std::vector<double> actionAllocs1k = actionAllocs;

    // A million filed at once against a hundred thousand (and, for information, a thousand). All touch the same
    // million request objects (once the action pool has grown to a million), so what differs is only how many
    // requests wait at once, of which at most 10000 run. From a thousand waiting to more, the working set leaves
    // the cache; from a hundred thousand to a million only the number waiting grows.
    bench.Actions(kTotal);
    std::vector<double> actionScale, requestScale, actionScale1k, requestScale1k;
    std::vector<double> actions1kNs, actions100kNs, actions1mNs, requests1kNs, requests100kNs, requests1mNs;
    for (int round = 0; round < kRounds; ++round) {
        for (auto [batch, ns] : {std::pair{kBatch, &actions1kNs}, std::pair{kTotal / 10, &actions100kNs},
                                 std::pair{kTotal, &actions1mNs}}) {
            Run run = bench.Actions(batch);
            ns->push_back(run.nsPerItem);
            actionAllocs.push_back(run.allocsPerItem);
        }
        requests1kNs.push_back(bench.Requests(kBatch).nsPerItem);
        requests100kNs.push_back(bench.Requests(kTotal / 10).nsPerItem);
        requests1mNs.push_back(bench.Requests(kTotal).nsPerItem);
        actionScale.push_back(actions1mNs.back() / actions100kNs.back());
        requestScale.push_back(requests1mNs.back() / requests100kNs.back());
        actionScale1k.push_back(actions1mNs.back() / actions1kNs.back());
        requestScale1k.push_back(requests1mNs.back() / requests1kNs.back());
    }

    // For information: the same actions with the slice off, so that no test reads the clock.
    std::vector<double> unslicedNs;
    stashel::Scheduler::AutoSlicingEnabled = false;
    for (int round = 0; round < kRounds; ++round) unslicedNs.push_back(bench.Actions(kBatch).nsPerItem);
    stashel::Scheduler::AutoSlicingEnabled = true;

    double scale = std::max(Median(actionScale), Median(requestScale));
    std::printf("time slice %s, %.4f s; at most %d running per queue\n",
                stashel::Scheduler::AutoSlicingEnabled ? "on" : "off", stashel::Scheduler::MaxUpdateTimeSlice,
                stashel::Scheduler::FindQueue("Request")->maxRequests);
    std::printf("plain loop over std::function:           %7.2f ns per action\n", Median(plainNs));
    std::printf("ActionRequest.CallAsync, 1k per frame:   %7.2f ns per action  (%.2fx the loop, %.3f allocations)\n",
                Median(actionNs), Median(actionRatio), Median(actionAllocs1k));
    std::printf("  the same with the time slice off:      %7.2f ns per action\n", Median(unslicedNs));
    std::printf("plain requests, 1k per pair of frames:   %7.2f ns per request (%.2fx the loop)\n", Median(requestNs),
                Median(requestRatio));
    std::printf("filed at once, then frames until done:\n");
    std::printf("  actions   1k %6.2f, 100k %6.2f, 1M %6.2f ns per action\n", Median(actions1kNs),
                Median(actions100kNs), Median(actions1mNs));
    std::printf("  requests  1k %6.2f, 100k %6.2f, 1M %6.2f ns per request\n", Median(requests1kNs),
                Median(requests100kNs), Median(requests1mNs));
    std::printf("  1M against 100k: actions %.2fx, requests %.2fx (against 1k: %.2fx, %.2fx)\n", Median(actionScale),
                Median(requestScale), Median(actionScale1k), Median(requestScale1k));
    std::printf("FIGURE action_ratio %.2f\n", Median(actionRatio));
    std::printf("FIGURE request_ratio %.2f\n", Median(requestRatio));
    // The most of any action run, whatever the number waiting.
    std::printf("FIGURE allocs_per_action %.3f\n", *std::max_element(actionAllocs.begin(), actionAllocs.end()));
    std::printf("FIGURE ns_per_request_1m_over_100k %.2f\n", scale);
    return 0;
}
