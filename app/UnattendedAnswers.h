#pragma once
// How the player answers the launcher's dialogs when nobody is at the keys. "quit" declines at once. "retry"
// consents after a wait that starts at FirstWait and doubles with each consent up to LongestWait, so that a dead
// service is asked a few times a minute instead of dozens of times a second; after `retries` consents in a run it
// declines, which ends the start. The waits run on the player's clock (realtimeSinceStartup), so a manual clock moves
// them on without waiting. Main thread only: it runs in a frame hook of the player.
#include "app/PlayerSettings.h"
#include "engine/scene/Object.h"
#include "update/MessageBox.h"

namespace app {

class UnattendedAnswers {
public:
    static constexpr double FirstWait = 1;     // seconds before the first consent
    static constexpr double LongestWait = 30;  // the longest wait before a consent

    // `answer` Ask counts as Quit: without someone at the keys nobody else answers.
    UnattendedAnswers(Answer answer, int retries);

    // Once a frame, with the dialog that is up (null while none): answers it once its time has come.
    void Frame(tazu::MessageBox* shown);

    // The wait before the consent that follows `given` earlier ones.
    static double WaitBefore(int given);
    int retriesGiven() const { return given_; }
    // A dialog was declined because the consents were used up.
    bool gaveUp() const { return gaveUp_; }

private:
    bool Consents() const { return answer_ == Answer::Retry && given_ < retries_; }

    Answer answer_;
    int retries_;
    int given_ = 0;
    bool gaveUp_ = false;
    engine::Ref<tazu::MessageBox> waiting_;  // the dialog whose answer is due at dueAt_
    double dueAt_ = 0;
};

}  // namespace app
