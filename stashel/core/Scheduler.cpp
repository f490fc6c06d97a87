/*
 * Sorts requests into queues by type name and runs the queues in turn until one reports that the
 * time slice is spent. Filing goes through QueueOf, which remembers the last type, to QueueFor,
 * which makes a missing queue and parks it in `append` until Update moves it to `running`. The map
 * `queues` owns the queues; `running`, `append` and `lastQueue` are plain pointers into it, so
 * they must be dropped together.
 */
#include "stashel/core/Scheduler.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/Time.h"
#include "stashel/core/Request.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/RingQueue.h"

namespace stashel {
namespace {

const engine::ComponentRegistration<Scheduler> registration;

Runtime::SchedulerState& registry() { return Runtime::Get().scheduler; }

// The kind is settled once, when the queue is made: later changes to the two name settings leave
// existing queues as they are. A name in both gets the image queue.
std::unique_ptr<RequestQueue> MakeQueue(std::string_view key) {
    if (std::find(Scheduler::ImageRequest.begin(), Scheduler::ImageRequest.end(), key) != Scheduler::ImageRequest.end())
        return std::make_unique<ImageRequestQueue>();
    if (key == Scheduler::OfflineRequest) return std::make_unique<OfflineRequestQueue>();
    return std::make_unique<RequestQueue>();
}

// The type's name as written in the source, for a message.
std::string ReadableName(const std::type_info& type) {
    int status = 0;
    // The demangled text is allocated with malloc, hence `std::free` as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

RequestQueue& Scheduler::QueueFor(std::string_view key) {
    auto& r = registry();
    auto found = r.queues.find(key);
    RequestQueue* queue = found != r.queues.end() ? found->second.get() : nullptr;
    if (!queue) {
        auto made = MakeQueue(key);
        made->key = std::string(key);
        // A copy, so a queue made before Awake keeps the limit that held then.
        made->maxRequests = Scheduler::MaxRequests;
        queue = made.get();
        // `made` is empty after this, which is why `queue` was taken first. The queue object stays
        // put when the map rehashes.
        r.queues.emplace(made->key, std::move(made));
        r.append.push_back(queue);
    }
    return *queue;
}

RequestQueue& Scheduler::QueueOf(const Request& request) {
    auto& r = registry();
    const std::type_info& type = typeid(request);
    // Filing new requests of types A, A, B, A takes the lookup three times; only the second A
    // matches here.
    if (r.lastType == &type) return *r.lastQueue;
    // Thrown before the remembered type changes, so another request of the refused type is checked
    // and refused again.
    if (type != request.TypeNameOwner()) [[unlikely]] {
        throw std::logic_error("the request type " + ReadableName(type) +
                               " declares no queue name of its own (STASHEL_REQUEST) and would run in the queue \"" +
                               std::string(request.TypeName()) + "\"");
    }
    RequestQueue& queue = QueueFor(request.TypeName());
    r.lastType = &type;
    r.lastQueue = &queue;
    return queue;
}

bool Scheduler::Working() {
    const auto& queues = registry().running;
    return std::any_of(queues.begin(), queues.end(), [](const RequestQueue* q) { return q->working(); });
}

const std::vector<RequestQueue*>& Scheduler::Queues() { return registry().running; }

RequestQueue* Scheduler::FindQueue(std::string_view key) {
    auto& queues = registry().queues;
    auto found = queues.find(key);
    return found != queues.end() ? found->second.get() : nullptr;
}

const engine::FieldTable* Scheduler::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("maxRequests", &Scheduler::maxRequests),
                                           engine::MakeField("maxUpdateTimeSlice", &Scheduler::maxUpdateTimeSlice),
                                           engine::MakeField("autoSlicingEnabled", &Scheduler::autoSlicingEnabled)}};
    return &table;
}

void Scheduler::Awake() {
    AutoSlicingEnabled = autoSlicingEnabled;
    MaxUpdateTimeSlice = maxUpdateTimeSlice;
    MaxRequests = maxRequests;
}

// Each run starts again at the first queue, so creation order is also precedence: if the second of
// three queues ends the slice, the third waits.
void Scheduler::Update() {
    auto& r = registry();
    // Busy measures from this time, so it must be set before any queue runs.
    _realtimeSinceStartup = engine::Time::realtimeSinceStartup();
    sliceClock_.Begin(_realtimeSinceStartup);
    while (!r.append.empty()) r.running.push_back(r.append.pop_front());
    // Indexed: a queue may be made while the queues run; it waits in `append` until the next frame run.
    for (size_t i = 0; i < r.running.size(); ++i)
        if (!r.running[i]->Update()) return;
}

}  // namespace stashel
