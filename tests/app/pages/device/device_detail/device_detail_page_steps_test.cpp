// The detail screen's steps over the real controller against the control plane over
// TLS, with dialogs the test answers and a view whose mounting, top route and frames
// the test controls: adding a client (the limit, the scroll after the frame), removing
// a client that moved or vanished while asked, unbinding, and the way back to the hub.
#include "app/pages/device/device_detail/device_detail_page_steps.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace device_detail_test;

// Dialogs that stay open until the test answers them; each records its opening.
struct ScriptedDialogs : DeviceDetailDialogs {
    // Adds an unanswered completer and hands out its future, so the calling step stays suspended
    // until the test completes that entry. An empty optional stands for a cancelled dialog. Both
    // name dialogs share the list, so names.back() is the one opened last.
    base::Future<std::optional<std::string>> askClientName(std::string title, std::string initialName) override {
        opened.push_back("client name " + title + " " + initialName);
        names.emplace_back();
        return names.back().future();
    }
    base::Future<std::optional<std::string>> askNewName(std::string initialName) override {
        opened.push_back("new name " + initialName);
        names.emplace_back();
        return names.back().future();
    }
    // Shares its list of answers with confirmWarning, so answers.back() belongs to whichever
    // confirmation opened last.
    base::Future<bool> confirmRemoveAccessCode() override {
        opened.push_back("remove access code");
        answers.emplace_back();
        return answers.back().future();
    }
    // The message is dropped; the log keeps only the title, which is all the tests compare.
    base::Future<bool> confirmWarning(std::string title, std::string) override {
        opened.push_back("confirm " + title);
        answers.emplace_back();
        return answers.back().future();
    }
    // Already completed when returned, so a step that shows a notice runs on without an answer
    // from the test.
    base::Future<void> notify(std::string title, std::string, std::string button) override {
        opened.push_back("notify " + title + " " + button);
        return base::completed();
    }
    base::Future<void> showAccessCodeQr(DeviceAccessCodeModel code) override {
        opened.push_back("qr " + code.code);
        return base::completed();
    }
    // Declines whatever is still open, so that no step stays suspended. Entries a test has already
    // answered are skipped, since a completer takes one result only.
    void finish() {
        for (auto& n : names) {
            if (!n.isCompleted()) n.complete(std::nullopt);
        }
        for (auto& a : answers) {
            if (!a.isCompleted()) a.complete(false);
        }
    }

    std::vector<std::string> opened;
    std::vector<base::Completer<std::optional<std::string>>> names;
    std::vector<base::Completer<bool>> answers;
};

class DeviceDetailPageStepsTest : public DeviceDetailFixture {
protected:
    // The members are initialised before this body runs, and steps binds to *logic among them, so
    // the base fixture must have created the controller by then.
    DeviceDetailPageStepsTest() { loaded(); }
    // Runs while the dialogs, flags and steps still exist. The declined steps resume here, during
    // the flush, and may use those members; left until later they would touch destroyed ones.
    ~DeviceDetailPageStepsTest() override {
        dialogs.finish();
        clock.flush();
    }

    // The view's callbacks read these two flags at the moment of the call, so a test can change
    // them while a step is waiting.
    bool mounted = true;
    bool onTop = true;
    // Tasks put off until after a frame; they wait here until drawFrame runs them.
    std::vector<std::function<void()>> frames;
    std::vector<std::string> view;
    ScriptedDialogs dialogs;
    // Declared last because it refers to the members above: they are built before it and destroyed
    // after it.
    DeviceDetailPageSteps steps{*logic, texts, dialogs,
                                DeviceDetailPageView{
                                    .isMounted = [this] { return mounted; },
                                    .isTopRoute = [this] { return onTop; },
                                    .afterFrame = [this](std::function<void()> task) { frames.push_back(std::move(task)); },
                                    .scrollIntoView = [this](const std::string& code) {
                                        view.push_back("scroll " + code);
                                        return true;
                                    },
                                    .closeHubOverlaysBeforeReturn = [this] { view.push_back("close hub overlays"); },
                                    .replaceWithHome = [this] { view.push_back("replace /homePage"); },
                                }};

    void drawFrame() {
        // The list is taken out before it is run, so a task that asks for another frame joins the
        // next one and cannot disturb this loop.
        auto due = std::move(frames);
        frames.clear();
        for (auto& task : due) task();
    }
};

TEST_F(DeviceDetailPageStepsTest, AddingAClientNamesItThenScrollsTheNewCodeIntoViewOnlyOnTop) {
    const base::Future<void> adding = steps._addClient();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], "client name device_addClient " + logic->nextClientName());
    // A second tap while the first is under way does nothing.
    const base::Future<void> again = steps._addClient();
    // Still one dialog: the guard holds from the first tap, while the name is being asked, and not
    // just during the request.
    EXPECT_EQ(dialogs.opened.size(), 1u);
    dialogs.names[0].complete(std::string("Kitchen"));
    ASSERT_TRUE(test::runUntilComplete(adding));
    ASSERT_EQ(requestCount(kGeneratePath), 1);
    const std::string code = logic->pendingAccessCodes().back().code;
    EXPECT_EQ(logic->pendingAccessCodes().back().clientName, "Kitchen");
    // The step has already completed here, so it queues the scroll without waiting for it.
    EXPECT_TRUE(view.empty()) << "the scroll waits for the frame";
    drawFrame();
    EXPECT_EQ(view, std::vector<std::string>{"scroll " + code});

    // Another page on top after the frame: no scroll.
    const base::Future<void> second = steps._addClient();
    dialogs.names.back().complete(std::string("Hall"));
    ASSERT_TRUE(test::runUntilComplete(second));
    // Changed after the scroll was queued but before the frame is drawn, which proves that the top
    // route is checked when the task runs. The single entry left in the log is the first scroll.
    onTop = false;
    drawFrame();
    EXPECT_EQ(view.size(), 1u);
}

TEST_F(DeviceDetailPageStepsTest, AtTheLimitOnlyTheLimitDialogShows) {
    // Made one after another, each awaited. Four are enough together with what the fixture loaded;
    // the assertion that follows stops the test if the limit or that starting state changes.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(test::await(logic->generateAccessCode("c" + std::to_string(i), {})));
    ASSERT_TRUE(logic->hasReachedAccessCodeLimit());
    ASSERT_TRUE(test::runUntilComplete(steps._addClient()));
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"notify device_accessCodeLimitReachedTitle base_ok"});
    // Not on top: not even that.
    onTop = false;
    // The notice count stays at one, so the limit branch also checks the top route before it opens
    // anything.
    ASSERT_TRUE(test::runUntilComplete(steps._addClient()));
    EXPECT_EQ(dialogs.opened.size(), 1u);
}

TEST_F(DeviceDetailPageStepsTest, ARemovedClientIsLookedUpAgainAfterTheConfirmation) {
    ASSERT_EQ(logic->clientList().size(), 2u);
    // A copy, because the list is replaced while the dialog is open.
    const ClientModel tablet = logic->clientList()[1];
    ASSERT_EQ(tablet.secondaryId, "c2");
    const base::Future<void> removing = steps._confirmDeleteAction(tablet);
    ASSERT_EQ(dialogs.opened, std::vector<std::string>{"confirm device_removeClientTitle"});
    // A reload moves it to the front meanwhile.
    logic->setClientList({logic->clientList()[1], logic->clientList()[0]});
    // The tablet, c2, has moved from index 1 to index 0. A step that had remembered the index
    // would now remove c1, so the request body and the remaining client are both checked.
    dialogs.answers.back().complete(true);
    ASSERT_TRUE(test::runUntilComplete(removing));
    ASSERT_EQ(requestCount(kClientRemovePath), 1);
    EXPECT_EQ(bodyOf(standin.requestsTo(kClientRemovePath).back())["secondaryId"], "c2");
    ASSERT_EQ(logic->clientList().size(), 1u);
    EXPECT_EQ(logic->clientList()[0].secondaryId, "c1");

    // One that vanished while asked removes nothing.
    const ClientModel laptop = logic->clientList()[0];
    const base::Future<void> vanishing = steps._confirmDeleteAction(laptop);
    logic->setClientList({});
    dialogs.answers.back().complete(true);
    ASSERT_TRUE(test::runUntilComplete(vanishing));
    // The count is still the one from the first removal: a confirmed client that is no longer
    // listed sends no request.
    EXPECT_EQ(requestCount(kClientRemovePath), 1);
}

TEST_F(DeviceDetailPageStepsTest, AnswersAfterThePageLeftAreDropped) {
    const base::Future<void> renaming = steps._editName();
    ASSERT_EQ(dialogs.opened, std::vector<std::string>{"new name Hall"});
    // The page leaves while the dialog is open, so the valid name that follows must be discarded
    // after the wait and before the rename request.
    mounted = false;
    dialogs.names.back().complete(std::string("Den"));
    ASSERT_TRUE(test::runUntilComplete(renaming));
    EXPECT_EQ(requestCount(kRenamePath), 0);
}

TEST_F(DeviceDetailPageStepsTest, AConfirmedUnbindReturnsRefreshDeviceListAndBackToConnectGoesHome) {
    const base::Future<void> unbinding = steps._unbindAction();
    ASSERT_EQ(dialogs.opened, std::vector<std::string>{"confirm device_unbindDeviceTitle"});
    dialogs.answers.back().complete(true);
    ASSERT_TRUE(test::runUntilComplete(unbinding));
    EXPECT_EQ(closedWith, std::vector<std::string>{"refreshDeviceList"});

    // Needs no waiting: both effects are logged by the time the call returns, with the overlays
    // closed before the route is replaced.
    steps._backToConnect();
    EXPECT_EQ(view, (std::vector<std::string>{"close hub overlays", "replace /homePage"}));
}

}  // namespace
