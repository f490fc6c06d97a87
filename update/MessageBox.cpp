/*
 * Runs the dialog's cycle of showing, answering and reuse. Show takes a closed dialog from the
 * shared queue or copies the template, sets the text and sends the dialog's request. A button
 * press sets that request's result, and Complete hides the dialog and queues it again. Since one
 * request serves each showing, a caller has to read its result before the dialog is shown anew.
 */
#include "update/MessageBox.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<MessageBox> registration;

// An answer for a dialog that cannot be shown, so that a waiting routine goes on instead of waiting for ever.
std::shared_ptr<stashel::Request> FailedAnswer(const std::string& reason) {
    engine::Debug::LogError("MessageBox: " + reason);
    auto request = std::make_shared<stashel::Request>();
    // Failed is neither button's answer. A caller that tests only for Success, as the update's
    // retry question does, takes it as a refusal.
    request->SetResult(stashel::Request::Result::Failed, reason);
    return request;
}
}  // namespace

const engine::FieldTable* MessageBox::Fields() const {
    using engine::MakeField;
    static const engine::FieldTable table{{MakeField("RetryBtn", &MessageBox::RetryBtn),
                                           MakeField("QuitBtn", &MessageBox::QuitBtn),
                                           MakeField("Txt_Title", &MessageBox::Txt_Title),
                                           MakeField("LeftText", &MessageBox::LeftText),
                                           MakeField("RightText", &MessageBox::RightText)}};
    return &table;
}

void MessageBox::Awake() {
    engine::Object::DontDestroyOnLoad(gameObject());
    // The listeners hold a Ref and test it, so a click that comes after the dialog is gone does
    // nothing.
    engine::Ref<MessageBox> self(this);
    if (RetryBtn)
        RetryBtn->onClick.AddListener([self] {
            if (self) self->OnClickYes();
        });
    if (QuitBtn)
        QuitBtn->onClick.AddListener([self] {
            if (self) self->OnClickNo();
        });
    if (!RetryBtn || !QuitBtn)
        engine::Debug::LogError("MessageBox: the dialog " + gameObject()->name + " lacks a button", this);
}

std::shared_ptr<stashel::Request> MessageBox::Show(MessageBox* box, const std::string& title) {
    // Looked for before box is checked, so a null template is an error only when no closed dialog
    // is waiting.
    MessageBox* dialog = TakeUnused();
    if (!dialog && !box) return FailedAnswer("no dialog template to show \"" + title + "\"");
    if (!dialog) dialog = MakeDialog(box);
    if (!dialog) return FailedAnswer("the dialog template could not be instantiated");
    dialog->SetTitle(title);
    return dialog->SendRequest();
}

MessageBox* MessageBox::TakeUnused() {
    while (!Unused.empty()) {
        engine::Ref<MessageBox> dialog = Unused.front();
        // Removed before the test, so entries whose dialog is gone leave the queue for good.
        Unused.pop_front();
        if (dialog) return dialog.get();
    }
    return nullptr;
}

MessageBox* MessageBox::MakeDialog(MessageBox* box) {
    engine::GameObject* canvas = engine::GameObject::Find("Canvas");
    // Without a canvas the question is still asked, from a root of the scene, rather than left unanswerable.
    if (!canvas)
        engine::Debug::LogError("MessageBox: no active scene object \"Canvas\"; the dialog is shown at the root");
    MessageBox* dialog = engine::Instantiate(box, canvas);
    if (!dialog) return nullptr;
    dialog->gameObject()->name = box->gameObject()->name;
    // Copied only when a dialog is made; a reused one keeps the action it got here.
    dialog->onExitGame = box->onExitGame;
    return dialog;
}

void MessageBox::SetTitle(const std::string& title) {
    if (Txt_Title)
        Txt_Title->text = title;
    else
        engine::Debug::LogError("MessageBox: the dialog " + gameObject()->name + " has no Txt_Title", this);
}

std::shared_ptr<stashel::Request> MessageBox::SendRequest() {
    gameObject()->SetActive(true);
    shown_ = true;
    // Clears the answer of the previous showing before the same request is sent again.
    _request->Reset();
    _request->SendRequest();
    return _request;
}

void MessageBox::LogAnswer(const char* answer) const {
    engine::Debug::Log("MessageBox: \"" + (Txt_Title ? Txt_Title->text : std::string()) + "\" answered " + answer,
                       this);
}

void MessageBox::OnClickYes() {
    if (!shown_) return;
    LogAnswer("retry");
    _request->SetResult(stashel::Request::Result::Success);
    Complete();
}

void MessageBox::OnClickNo() {
    if (!shown_) return;
    LogAnswer("quit");
    _request->Cancel();
    Complete();
    // Comes last, when the dialog is already closed and queued, so the action may itself call
    // Show.
    if (onExitGame) onExitGame();
}

void MessageBox::Complete() {
    shown_ = false;
    gameObject()->SetActive(false);
    engine::Ref<MessageBox> self(this);
    // Queued twice, one dialog could be handed to two callers, who would then share its text and
    // its request.
    if (std::find(Unused.begin(), Unused.end(), self) == Unused.end()) Unused.push_back(self);
}

}  // namespace tazu
