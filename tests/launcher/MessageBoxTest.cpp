/*
 * Plays the launcher's question dialog the way a running scene does and checks the request each
 * question returns. Show takes a free dialog from MessageBox::Unused or makes one from the
 * template under the canvas; a button press completes the dialog's request, hides the dialog and
 * puts it back into Unused. The fixture packs the shipped template plus a renamed copy, builds a
 * small scene and runs a frame before each test. A component with a routine, Asker, waits on a
 * request, which shows when an answer reaches the code that asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/scene/GameObject.h"
#include "engine/Routine.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/Template.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Scheduler.h"
#include "support/PlayerTest.h"
#include "update/MessageBox.h"

using engine::EventSystem;
using engine::GameObject;
using stashel::Request;
using tazu::MessageBox;
namespace fs = std::filesystem;

namespace {

// Holds the dialog templates as the first scene's objects do, and asks questions from a routine.
class Asker : public engine::Component {
    ENGINE_COMPONENT(Asker)
public:
    engine::Ref<MessageBox> tempMessageBox;
    engine::Ref<MessageBox> exitMessageBox;

    Request::Result answer = Request::Result::Default;
    // Stays -1 until the routine has resumed, which tells a pending answer from one read in some
    // frame.
    long answeredFrame = -1;

    // title is taken by value because the routine outlives the statement that starts it, and a
    // coroutine keeps its parameters in its own frame.
    engine::Routine Ask(MessageBox* box, std::string title) {
        auto request = MessageBox::Show(box, title);
        co_await request;
        answer = request->result;
        answeredFrame = engine::Time::frameCount();
    }

    const engine::FieldTable* Fields() const override {
        // The names have to equal the keys under fields in kScene. The table is static because a
        // pointer to it is returned.
        static const engine::FieldTable table{{engine::MakeField("tempMessageBox", &Asker::tempMessageBox),
                                               engine::MakeField("exitMessageBox", &Asker::exitMessageBox)}};
        return &table;
    }
};

constexpr const char* kScene = R"({"roots": [
  {"name": "Scheduler", "components": [{"type": "Scheduler"}]},
  {"name": "Camera", "children": [{"name": "Canvas"}]},
  {"name": "Stashel", "components": [{"type": "Asker", "fields": {
      "tempMessageBox": {"template": "MessageBox"}, "exitMessageBox": {"template": "ExitBox"}}}]}
]})";

class MessageBoxTest : public support::PlayerTest {
protected:
    // Order matters: kScene names the Asker type and both templates, so the type is registered and
    // the files are in place before the scene is built.
    void SetUp() override {
        PlayerTest::SetUp();
        engine::ComponentRegistry::Register<Asker>();
        InstallResources();
        MakeScene();
    }

    // The shipped dialog template, and a second template made from it under another name.
    void InstallResources() {
        fs::path shipped = fs::path(__FILE__).parent_path().parent_path().parent_path() / "Assets" / "Resources";
        fs::path resources = dir / "packed" / "Resources";
        fs::create_directories(resources);
        fs::copy_file(shipped / "MessageBox.json", resources / "MessageBox.json");
        std::ifstream in(shipped / "MessageBox.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 12 is the length of the name with its two quotes. Just the first match is renamed, and a
        // template without it makes replace throw std::out_of_range.
        text.replace(text.find("\"MessageBox\""), 12, "\"ExitBox\"");
        std::ofstream(resources / "ExitBox.json") << text;
    }

    void MakeScene() {
        ASSERT_TRUE(engine::SceneFile::Build("Boot", kScene));
        asker = GameObject::Find("Stashel")->GetComponent<Asker>();
        ASSERT_NE(asker, nullptr);
        ASSERT_TRUE(asker->tempMessageBox);
        ASSERT_TRUE(asker->exitMessageBox);
        canvas = GameObject::Find("Camera/Canvas");
        player().Step();
    }

    MessageBox* Template() { return asker->tempMessageBox.get(); }
    // Children stand in the order the dialogs were made, so 0 is the oldest; the child has to
    // exist.
    MessageBox* DialogAt(int index) { return canvas->GetChild(index)->GetComponent<MessageBox>(); }
    std::vector<MessageBox*> UnusedList() {
        std::vector<MessageBox*> list;
        for (auto& dialog : MessageBox::Unused) list.push_back(dialog.get());
        return list;
    }

    Asker* asker = nullptr;
    GameObject* canvas = nullptr;
};

TEST_F(MessageBoxTest, ShowMakesADialogUnderTheCanvasNamedLikeTheTemplate) {
    int exits = 0;
    Template()->onExitGame = [&] { ++exits; };
    auto request = MessageBox::Show(Template(), "下载失败，是否重试？");

    ASSERT_EQ(canvas->childCount(), 1);
    MessageBox* dialog = DialogAt(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog, Template());
    EXPECT_EQ(dialog->gameObject()->name, "MessageBox");
    EXPECT_TRUE(dialog->gameObject()->activeInHierarchy());
    EXPECT_TRUE(dialog->shown());
    EXPECT_EQ(request, dialog->_request);
    EXPECT_EQ(dialog->Txt_Title->text, "下载失败，是否重试？");
    EXPECT_EQ(dialog->LeftText->text, "退出");
    EXPECT_EQ(dialog->RightText->text, "重试");
    EXPECT_EQ(Template()->Txt_Title->text, "");  // the template itself is not touched
    // The copied dialog's fields have to point into its own tree, not at the template's children.
    EXPECT_TRUE(dialog->gameObject()->FindChild("Panel/Txt_Title") == dialog->Txt_Title->gameObject());
    EXPECT_TRUE(MessageBox::Unused.empty());
    EXPECT_TRUE(canvas->parent()->dontDestroyOnLoad);  // the dialog's tree survives scene loads
    ASSERT_TRUE(dialog->onExitGame);
    dialog->onExitGame();
    EXPECT_EQ(exits, 1);

    player().StepFrames(5);  // nothing but a button answers
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->result, Request::Result::Default);
}

TEST_F(MessageBoxTest, RetryAnswersSuccessInTheFrameAndTheRoutineReadsItNextTurn) {
    asker->StartCoroutine(asker->Ask(Template(), "下载失败，是否重试？"));
    player().StepFrames(2);
    MessageBox* dialog = DialogAt(0);
    auto* queue = stashel::Scheduler::FindQueue("Request");
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->processingCount(), 1u);  // the question runs in the scheduler until answered
    long clickedFrame = engine::Time::frameCount();
    ASSERT_TRUE(EventSystem::Click(dialog->RetryBtn.get()));

    // Everything up to the re-queued dialog happens inside the click itself; the waiting routine
    // is the one part that needs another frame.
    EXPECT_TRUE(dialog->_request->isDone());
    EXPECT_EQ(dialog->_request->result, Request::Result::Success);
    EXPECT_FLOAT_EQ(dialog->_request->progress, 1);
    EXPECT_FALSE(dialog->gameObject()->activeSelf());
    EXPECT_EQ(UnusedList(), std::vector<MessageBox*>{dialog});
    EXPECT_FALSE(EventSystem::Click(dialog->RetryBtn.get()));  // a closed dialog takes no clicks
    EXPECT_EQ(asker->answeredFrame, -1);
    player().Step();
    EXPECT_EQ(asker->answer, Request::Result::Success);
    EXPECT_EQ(asker->answeredFrame, clickedFrame + 1);
    EXPECT_EQ(queue->processingCount(), 0u);
}

TEST_F(MessageBoxTest, AnAnsweredDialogIsShownAgainWithTheNewTextAndAFreshRequest) {
    auto first = MessageBox::Show(Template(), "first");
    MessageBox* dialog = DialogAt(0);
    // Leaves a listener on the request, so the later count of 0 proves that reuse clears it.
    first->AddCompleted([](Request&) {});
    EventSystem::Click(dialog->QuitBtn.get());
    player().Step();
    ASSERT_EQ(first->result, Request::Result::Cancelled);

    auto second = MessageBox::Show(Template(), "second");
    // A caller that still holds first sees the second question through it, so an answer has to be
    // read before the dialog is shown again.
    EXPECT_EQ(second, first);  // the same request object, reset
    EXPECT_EQ(second->status, Request::Status::Wait);
    EXPECT_EQ(second->result, Request::Result::Default);
    EXPECT_FLOAT_EQ(second->progress, 0);
    EXPECT_EQ(second->completedCount(), 0u);
    EXPECT_EQ(canvas->childCount(), 1);
    EXPECT_EQ(DialogAt(0), dialog);
    EXPECT_TRUE(dialog->gameObject()->activeSelf());
    EXPECT_EQ(dialog->Txt_Title->text, "second");
    EXPECT_TRUE(MessageBox::Unused.empty());
    player().Step();
    EXPECT_FALSE(second->isDone());
}

TEST_F(MessageBoxTest, TwoOpenDialogsAreSeparateAndCloseIntoTheQueueInAnswerOrder) {
    auto a = MessageBox::Show(Template(), "a");
    auto b = MessageBox::Show(Template(), "b");
    ASSERT_EQ(canvas->childCount(), 2);
    MessageBox* first = DialogAt(0);
    MessageBox* second = DialogAt(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(first->Txt_Title->text, "a");
    EXPECT_EQ(second->Txt_Title->text, "b");

    EventSystem::Click(second->RetryBtn.get());
    EXPECT_TRUE(b->isDone());
    EXPECT_FALSE(a->isDone());
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EventSystem::Click(first->QuitBtn.get());
    // The order is that of the answers, not of the questions: b was answered first, so its dialog
    // is at the front and serves "c" next.
    EXPECT_EQ(UnusedList(), (std::vector<MessageBox*>{second, first}));

    MessageBox::Show(Template(), "c");  // the one that waited longest
    EXPECT_EQ(second->Txt_Title->text, "c");
    EXPECT_EQ(UnusedList(), std::vector<MessageBox*>{first});
    EXPECT_EQ(canvas->childCount(), 2);
}

TEST_F(MessageBoxTest, AReusedDialogKeepsItsOwnExitActionAndLooks) {
    std::vector<std::string> exits;
    Template()->onExitGame = [&] { exits.push_back("retry template"); };
    asker->exitMessageBox->onExitGame = [&] { exits.push_back("notice template"); };
    MessageBox::Show(Template(), "下载失败，是否重试？");
    MessageBox* dialog = DialogAt(0);
    EventSystem::Click(dialog->RetryBtn.get());
    // The dialog exists already, so this change does not reach it; dialogs made from now on get
    // it.
    Template()->onExitGame = [&] { exits.push_back("changed later"); };

    // Unused is shared by both templates: the free dialog serves this question too, and keeps the
    // name and exit action of the template it was made from.
    auto request = MessageBox::Show(asker->exitMessageBox.get(), "手机内存已不足");
    EXPECT_EQ(canvas->childCount(), 1);
    EXPECT_EQ(dialog->gameObject()->name, "MessageBox");
    EXPECT_EQ(dialog->Txt_Title->text, "手机内存已不足");
    EventSystem::Click(dialog->QuitBtn.get());
    EXPECT_EQ(request->result, Request::Result::Cancelled);
    EXPECT_EQ(exits, std::vector<std::string>{"retry template"});

    // A new dialog gets the template's exit action as it is now.
    MessageBox::Show(Template(), "x");
    // The call before took the free dialog, so this one finds none and makes a second child, at
    // index 1.
    MessageBox::Show(Template(), "y");
    EventSystem::Click(DialogAt(1)->QuitBtn.get());
    EXPECT_EQ(exits, (std::vector<std::string>{"retry template", "changed later"}));
}

TEST_F(MessageBoxTest, DeclineClosesAndQueuesTheDialogBeforeTheExitActionRuns) {
    MessageBox* dialog = nullptr;
    bool ran = false;
    Template()->onExitGame = [&] {
        ran = true;
        EXPECT_FALSE(dialog->gameObject()->activeSelf());
        EXPECT_FALSE(dialog->shown());
        EXPECT_EQ(UnusedList(), std::vector<MessageBox*>{dialog});
        EXPECT_TRUE(dialog->_request->isDone());
        EXPECT_EQ(dialog->_request->result, Request::Result::Cancelled);
        EXPECT_FALSE(dialog->_request->error.has_value());
    };
    auto request = MessageBox::Show(Template(), "下载失败，是否重试？");
    dialog = DialogAt(0);
    EventSystem::Click(dialog->QuitBtn.get());
    // Without this check the expectations inside the action could be skipped unnoticed.
    EXPECT_TRUE(ran);

    // Without an exit action a decline only cancels.
    Template()->onExitGame = nullptr;
    // This one reuses the dialog that still carries the earlier exit action, so a second question
    // is needed to get a dialog without one.
    MessageBox::Show(Template(), "one");
    MessageBox::Show(Template(), "two");
    MessageBox* plain = DialogAt(1);
    ASSERT_FALSE(plain->onExitGame);
    EventSystem::Click(plain->QuitBtn.get());
    EXPECT_EQ(plain->_request->result, Request::Result::Cancelled);
    EXPECT_FALSE(plain->gameObject()->activeSelf());
}

TEST_F(MessageBoxTest, ButtonsFiringSeveralTimesInOneFrameQueueTheDialogOnceAndTheFirstAnswerHolds) {
    struct Case {
        const char* presses;  // Y = RetryBtn, N = QuitBtn
        Request::Result result;
        int exits;
    };
    // The first letter decides both columns. In "NY" the N cancels and runs the exit action once,
    // and the Y that follows finds the request answered; in "YN" the exit action does not run at
    // all.
    const Case cases[] = {
        {"YY", Request::Result::Success, 0},
        {"YN", Request::Result::Success, 0},
        {"NN", Request::Result::Cancelled, 1},
        {"NY", Request::Result::Cancelled, 1},
        {"YNYN", Request::Result::Success, 0},
    };
    int exits = 0;
    Template()->onExitGame = [&] { ++exits; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presses);
        exits = 0;
        auto request = MessageBox::Show(Template(), c.presses);
        MessageBox* dialog = DialogAt(0);
        // The listeners themselves fire, as input handling may deliver several presses before the dialog hides.
        for (const char* p = c.presses; *p; ++p) (*p == 'Y' ? dialog->RetryBtn : dialog->QuitBtn)->onClick.Invoke();
        dialog->Complete();
        EXPECT_EQ(request->result, c.result);
        EXPECT_EQ(exits, c.exits);
        // A dialog queued twice would be handed to two questions at once.
        EXPECT_EQ(UnusedList(), std::vector<MessageBox*>{dialog});
        player().Step();
    }
    EXPECT_EQ(canvas->childCount(), 1);
}

TEST_F(MessageBoxTest, DialogsOfAnEndedPlayerAreNotReused) {
    MessageBox::Show(Template(), "before");
    EventSystem::Click(DialogAt(0)->RetryBtn.get());
    ASSERT_EQ(MessageBox::Unused.size(), 1u);
    RestartPlayer();
    // asker and canvas point to objects of the ended player, so the scene is built again before
    // Template() or canvas is used.
    MakeScene();

    auto request = MessageBox::Show(Template(), "after");
    ASSERT_EQ(canvas->childCount(), 1);
    EXPECT_EQ(DialogAt(0)->Txt_Title->text, "after");
    EXPECT_EQ(request, DialogAt(0)->_request);
    // The entry left by the ended player is gone too, not just passed over.
    EXPECT_TRUE(MessageBox::Unused.empty());
}

TEST_F(MessageBoxTest, WithoutACanvasOrATemplateTheCallerStillGetsAnAnswerToWaitFor) {
    canvas->SetActive(false);
    auto request = MessageBox::Show(Template(), "no canvas");
    EXPECT_TRUE(log->Contains("no active scene object \"Canvas\""));
    // With no active canvas the dialog becomes a root object and still works, which is why the
    // path clicked below starts at its own name.
    GameObject* dialog = GameObject::Find("MessageBox");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_TRUE(EventSystem::Click("MessageBox/Panel/RetryBtn"));
    EXPECT_EQ(request->result, Request::Result::Success);

    // The click above put a dialog into Unused. It is removed here, or the next call could be
    // served by it and would not reach the missing template.
    MessageBox::Unused.clear();
    auto none = MessageBox::Show(nullptr, "no template");
    // The request comes back already done, so a routine that waits on it goes on instead of
    // hanging.
    EXPECT_TRUE(none->isDone());
    EXPECT_EQ(none->result, Request::Result::Failed);
    EXPECT_TRUE(log->Contains("no dialog template"));
}

}  // namespace
