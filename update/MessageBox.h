#pragma once
// The launcher's two-button dialog. Show puts up a dialog made from a template with a text and returns its request,
// which completes when the player presses a button: Success for RetryBtn, Cancelled for QuitBtn. Dialogs are never
// destroyed: a closed one waits in Unused and is shown again by the next Show, whatever template that call names.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "stashel/core/Request.h"

namespace tazu {

class MessageBox : public engine::Component {
    ENGINE_COMPONENT(MessageBox)
public:
    // Set in the template.
    engine::Ref<engine::Button> RetryBtn;
    engine::Ref<engine::Button> QuitBtn;
    engine::Ref<engine::Text> Txt_Title;
    engine::Ref<engine::Text> LeftText;
    engine::Ref<engine::Text> RightText;

    // Runs after the declining button; set on the template, copied into each new dialog by Show.
    std::function<void()> onExitGame;
    // The dialog's answer: the same request for every showing of this dialog.
    std::shared_ptr<stashel::Request> _request = std::make_shared<stashel::Request>();

    // The closed dialogs, oldest first, shared by every caller; emptied when the player ends (the launcher's
    // teardown). A dialog whose object is gone is skipped by Show.
    static inline std::deque<engine::Ref<MessageBox>> Unused;

    // Shows a dialog with `title`: the oldest closed one, or a new copy of `box` under the active scene object
    // "Canvas". Returns the dialog's request.
    static std::shared_ptr<stashel::Request> Show(MessageBox* box, const std::string& title);

    // Activates the dialog, resets its request and sends it to the scheduler.
    std::shared_ptr<stashel::Request> SendRequest();
    // The buttons' handlers. They act only while the dialog is shown, so a second press in the same frame finds it
    // closed and changes nothing.
    void OnClickYes();
    void OnClickNo();
    // Closes the dialog: deactivates it and queues it in Unused, once.
    void Complete();

    // Whether the dialog is up (between SendRequest and Complete).
    bool shown() const { return shown_; }

    const engine::FieldTable* Fields() const override;

protected:
    void Awake() override;

private:
    static MessageBox* TakeUnused();
    static MessageBox* MakeDialog(MessageBox* box);
    void SetTitle(const std::string& title);
    // One log line with the question and the answer, so that the log tells how a start went.
    void LogAnswer(const char* answer) const;

    bool shown_ = false;
};

}  // namespace tazu
