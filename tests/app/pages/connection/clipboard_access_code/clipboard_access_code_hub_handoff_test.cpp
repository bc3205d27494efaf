// Handing a clipboard invitation to the hub: the hub brought to the front on a real
// navigator, the handler its page registered, and the confirmation dialog's answer.
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_hub_handoff.h"

#include "app/pages/connection/hub/logic.h"
#include "app/routes/app_router.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace test {
namespace {

// The stack tests compare route names with this, so it has to equal the name under which the
// dispatch opens the hub.
const QString kHub = QStringLiteral("/homePage");

class ClipboardHubHandoffTest : public HubStartTest {
protected:
    // The hub's controller on the stack, or null.
    StartLogic* registeredHub() {
        // The cast of a null pointer is null, so a missing controller and one of another type both
        // come back as null.
        return qobject_cast<StartLogic*>(router.find(QString::fromUtf8(kStartLogicRegistration)));
    }
    // Dispatches `code`; before the frame ends, the hub's page registers `handler`.
    std::string dispatch(std::function<base::Future<bool>(std::string)> handler) {
        // The dispatch has to start first: with only "/splashPage" on the stack there is no hub to
        // give a handler to until this call has opened one. The frame future keeps the dispatch
        // waiting until endFrame(), which leaves room to set the handler in between.
        const base::Future<void> handed =
            dispatchClipboardAccessCodeToHub(router, [this] { return frame.future(); }, QStringLiteral("AB12CD34"));
        // An empty handler is assigned too, so it replaces whatever an earlier dispatch left on
        // the same hub.
        if (StartLogic* hub = registeredHub()) hub->onClipboardAccessCode = std::move(handler);
        endFrame();
        if (!runUntilComplete(handed)) return "still running";
        try {
            handed.result();
        } catch (const std::exception& e) {
            // The failure's text becomes the return value, so a test checks success and each kind
            // of failure with one string comparison.
            return e.what();
        }
        return "accepted";
    }
    std::vector<QString> names() const {
        std::vector<QString> stack;
        for (const auto& route : navigator.stack()) stack.push_back(route->name());
        return stack;
    }

    // Declared before the router, whose initializer takes a reference to it; members are built in
    // declaration order.
    AppNavigator navigator;
    AppRouter router{navigator,
                     {{QString::fromUtf8(kStartLogicRegistration),
                       [this](const QVariant&) -> std::unique_ptr<QObject> { return std::make_unique<Hub>(hubServices(), effects); }}},
                     [] { return 800.0; }};
    // Codes that reached the accepting handler, in order. The local future of the same name in
    // dispatch() hides this member there.
    std::vector<std::string> handed;
    const std::function<base::Future<bool>(std::string)> accepting = [this](std::string code) {
        handed.push_back(std::move(code));
        return base::Future<bool>::value(true);
    };
};

TEST_F(ClipboardHubHandoffTest, OpensTheHubAloneWhenItIsNotOnTheStack) {
    router.push(QStringLiteral("/splashPage"));
    EXPECT_EQ(dispatch(accepting), "accepted");
    // The splash page is gone as well: the hub replaces the whole stack instead of being pushed on
    // top.
    EXPECT_EQ(names(), std::vector<QString>{kHub});
    EXPECT_EQ(handed, std::vector<std::string>{"AB12CD34"});
}

TEST_F(ClipboardHubHandoffTest, PopsBackToTheHubItFindsOnTheStack) {
    router.push(kHub);
    // Taken before the two pages are pushed, so the later comparison can tell a kept hub from a
    // rebuilt one.
    StartLogic* before = registeredHub();
    router.push(QStringLiteral("/deviceListPage"));
    router.push(QStringLiteral("/settingsPage"));
    EXPECT_EQ(dispatch(accepting), "accepted");
    EXPECT_EQ(names(), std::vector<QString>{kHub});
    EXPECT_EQ(registeredHub(), before);  // the same hub, not a new one
}

TEST_F(ClipboardHubHandoffTest, FailsWhenTheHubCannotTakeTheCode) {
    router.push(kHub);
    EXPECT_EQ(dispatch({}), "Clipboard invitation Hub handler is unavailable");
    // Same hub, now with a handler that answers false: a refusal has its own message, distinct
    // from that of an absent handler.
    EXPECT_EQ(dispatch([](std::string) { return base::Future<bool>::value(false); }),
              "Clipboard invitation Hub did not accept the code");
}

TEST_F(ClipboardHubHandoffTest, FailsWhenNoHubControllerComesUp) {
    // No controller is registered with this router, so the lookup finds none even after the frame
    // has ended.
    AppRouter bare{navigator, {}, [] { return 800.0; }};
    const base::Future<void> handed =
        dispatchClipboardAccessCodeToHub(bare, [this] { return frame.future(); }, QStringLiteral("AB12CD34"));
    endFrame();
    ASSERT_TRUE(runUntilComplete(handed));
    // The message is checked inside and the exception thrown on, so that the macro can check its
    // type as well.
    EXPECT_THROW(
        try { handed.result(); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Clipboard invitation Hub is unavailable");
            throw;
        },
        std::runtime_error);
}

TEST_F(ClipboardHubHandoffTest, TheConfirmationGivesTrueOnlyForConfirm) {
    OxAlertDialog alerts{navigator, clock};
    router.push(kHub);  // the page under the dialog
    for (const bool join : {true, false}) {
        for (const bool confirm : {true, false}) {
            const base::Future<bool> answer = showClipboardAccessCodeConfirmation(alerts, texts, join);
            // The dialog's route is not assumed to be up when the call returns, so its model is
            // fetched only once it is on top.
            ASSERT_TRUE(settleUntil([&] { return navigator.top() && navigator.top()->kind() == RouteKind::dialog; }));
            auto* dialog = qobject_cast<AlertDialogModel*>(navigator.top()->controller());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->title(), QStringLiteral("clipboard_shareConfirmationTitle"));
            // The flag chooses only the body text; title, buttons and answer are the same in all
            // four combinations.
            EXPECT_EQ(dialog->contentText(), join ? QStringLiteral("clipboard_shareConfirmationContent")
                                                  : QStringLiteral("clipboard_addNetworkConfirmationContent"));
            EXPECT_EQ(dialog->cancelText(), QStringLiteral("base_cancel"));
            EXPECT_EQ(dialog->confirmText(), QStringLiteral("base_confirm"));
            EXPECT_TRUE(dialog->showCancel());
            EXPECT_FALSE(navigator.top()->barrierDismissible());
            confirm ? dialog->confirm() : dialog->cancel();
            ASSERT_TRUE(settleUntil([&] { return answer.isCompleted(); }));
            EXPECT_EQ(answer.result(), confirm);
        }
    }
}

}  // namespace
}  // namespace test
