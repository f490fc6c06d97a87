#pragma once
// A request that makes every frame slow: each of its updates moves real time past the scheduler's time slice, so
// the requests of queues made after its own find the slice used up. Send it before them. Main thread only.
#include "engine/Player.h"
#include "stashel/core/Request.h"

namespace slow {

class SlowFrame : public stashel::Request {
    STASHEL_REQUEST(SlowFrame)
protected:
    void OnUpdated() override { engine::Player::Current().AdvanceRealTime(1.0); }
};

}  // namespace slow
