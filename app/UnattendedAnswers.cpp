#include "app/UnattendedAnswers.h"

#include <algorithm>
#include <cmath>

#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace app {
namespace {

std::string Question(const tazu::MessageBox& box) { return box.Txt_Title ? box.Txt_Title->text : std::string(); }

std::string Seconds(double seconds) { return std::to_string(static_cast<long>(std::lround(seconds))) + " s"; }

}  // namespace

UnattendedAnswers::UnattendedAnswers(Answer answer, int retries)
    : answer_(answer == Answer::Retry ? Answer::Retry : Answer::Quit), retries_(std::max(0, retries)) {}

double UnattendedAnswers::WaitBefore(int given) {
    return std::min(LongestWait, FirstWait * std::pow(2.0, std::clamp(given, 0, 30)));
}

// 1. A dialog seen for the first time gets its due time: now for a decline, after the backoff for a consent.
// 2. When that time has come, its button is pressed; the next showing (the same dialog reused, or another) starts
//    again at 1.
void UnattendedAnswers::Frame(tazu::MessageBox* shown) {
    if (!shown) {
        waiting_ = nullptr;
        return;
    }
    const double now = engine::Time::realtimeSinceStartup();
    if (waiting_.get() != shown) {
        waiting_ = shown;
        dueAt_ = now;
        if (Consents()) {
            dueAt_ = now + WaitBefore(given_);
            engine::Debug::Log("tazu-player: the dialog \"" + Question(*shown) + "\" is answered retry in " +
                               Seconds(dueAt_ - now) + " (retry " + std::to_string(given_ + 1) + " of " +
                               std::to_string(retries_) + ")");
        } else if (answer_ == Answer::Retry) {
            engine::Debug::Log("tazu-player: no retries left after " + std::to_string(given_) + "; the dialog \"" +
                               Question(*shown) + "\" is answered quit");
        }
    }
    if (now < dueAt_) return;
    waiting_ = nullptr;
    if (Consents()) {
        ++given_;
        engine::EventSystem::Click(shown->RetryBtn.get());
        return;
    }
    gaveUp_ = answer_ == Answer::Retry;
    engine::EventSystem::Click(shown->QuitBtn.get());
}

}  // namespace app
