// The hub's status alerts over the real controller and the real alert dialog: one table
// of status sequences (stacking, replacing, closing without acknowledging, the
// acknowledgement closing the test dialogs newest first), the test-dialog dismisser's
// own edge cases, and the purchase flow's refusal of addresses that are not web pages.
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/hub/widgets/hub_purchase_plan_flow.h"
#include "app/pages/connection/hub/widgets/hub_status_alert_presenter.h"
#include "app/utils/web_address.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <gtest/gtest.h>

#include <variant>

namespace lumvale {
namespace {

using VS = VpnConnectStatus;
using AK = HubVpnAlertKind;

// A step: a status handed to the presenter, or the user's tap on the alert's button.
struct Acknowledge {};
using Step = std::variant<VS, Acknowledge>;

// One row of the sequence table: the steps to play on a hub that starts out connected, then what
// must hold once the last one has settled. The kind, status, acknowledgement and dismissals are
// compared for every row, so a row that expects no alert still checks that nothing else moved.
struct AlertCase {
    const char* name;
    std::vector<Step> steps;
    // The alert routes on screen afterwards and the top one's title key.
    std::size_t alertsOnScreen;
    // Null when no alert should remain; the title, button text and cancel checks are then skipped.
    const char* topTitle;
    AK kind;
    // The hub's own status after the steps, which need not be the last status handed in: a status
    // that the presenter ignores leaves the earlier one in place.
    VS status;
    bool acknowledged;
    // The test dialogs closed, in order.
    std::vector<std::string> dismissed;
};

class HubStatusAlertTest : public test::HubStartTest, public ::testing::WithParamInterface<AlertCase> {
protected:
    HubStatusAlertTest() {
        // Has to come first, because the presenter's services below bind to `*hub`.
        openHub();
        // The hub's page, beneath every alert as in the application.
        (void)dialogs.push(NewRoute{.name = QStringLiteral("/homePage")});
        // The presenter shares `alerts` and `dismisser` with the fixture, so the checks see the
        // same alert routes and the same registered closers that it works on.
        presenter = std::make_unique<HubStatusAlertPresenter>(HubStatusAlertPresenter::Services{
            .logic = *hub,
            .alerts = alerts,
            .dismisser = dismisser,
            .texts = texts,
            .removalAcknowledged = [] {},
        });
        // Status alerts raised by the controller itself take the same entry point as the steps in
        // `run`.
        hub->onVpnStatusAlert = [this](VS status) { presenter->_changAlertStyleByStatus(status); };
        // The speed test opened first, the DNS-leak test after it.
        dismisser.registerDismiss([this] { dismissed.push_back("speed test"); });
        // Registered second, so a newest-first dismissal must record it ahead of the speed test.
        dismisser.registerDismiss([this] { dismissed.push_back("dns-leak test"); });
    }
    ~HubStatusAlertTest() override {
        // The callback captures this fixture and uses the presenter, so it is emptied before the
        // presenter is destroyed; a status raised during teardown then has nowhere stale to go.
        hub->onVpnStatusAlert = {};
        presenter.reset();
    }

    // Null both for an empty stack and when the top route's controller is not an alert model, so
    // callers can use it to ask whether an alert is on top.
    AlertDialogModel* topAlert() const {
        return dialogs.top() ? qobject_cast<AlertDialogModel*>(dialogs.top()->controller()) : nullptr;
    }
    // Leaves out the hub's page pushed in the constructor. The size is unsigned, so this relies on
    // that page staying on the stack: with it alone the result is 0, with one alert above it 1.
    std::size_t alertsOnScreen() const { return dialogs.stack().size() - 1; }
    // Plays one step and returns only when its effects have settled, so that the next step, or the
    // final checks, never look at a half-closed alert.
    void run(const Step& step) {
        if (const VS* status = std::get_if<VS>(&step)) {
            presenter->_changAlertStyleByStatus(*status);
            // A replacing alert waits 50 ms between closing the old one and opening its own;
            // the old one's close clears the showing flag meanwhile.
            clock.advance(OxAlertDialog::kReplaceWait);
            // Settled means that the showing flag and the route stack agree: set with an alert on
            // screen, clear with none. During a replacement they can disagree for a moment.
            ASSERT_TRUE(test::runUntilAdvancing(clock, [&] { return alerts.showing() == (alertsOnScreen() > 0); }));
            return;
        }
        ASSERT_NE(topAlert(), nullptr);
        // Read before confirming, since the route may leave the stack as a result. Waiting for
        // this id to vanish, rather than for an empty stack, still works if the acknowledgement
        // opens another dialog.
        const int alert = dialogs.top()->id();
        topAlert()->confirm();
        // The acknowledgement runs once the alert's route has gone; what it opens may follow.
        ASSERT_TRUE(test::runUntil([&] {
            return std::ranges::none_of(dialogs.stack(), [&](const auto& route) { return route->id() == alert; });
        }));
    }

    ConnectionTestPopupDismisser dismisser;
    std::unique_ptr<HubStatusAlertPresenter> presenter;
    std::vector<std::string> dismissed;
};

TEST_P(HubStatusAlertTest, FollowsTheSequence) {
    const AlertCase& c = GetParam();
    // The common starting point. The row of transitional statuses depends on it: it expects
    // `connected` to be still there afterwards.
    hub->vpnStatu().setValue(VS::connected);
    for (const Step& step : c.steps) run(step);
    EXPECT_EQ(alertsOnScreen(), c.alertsOnScreen);
    if (c.topTitle) {
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), QString::fromLatin1(c.topTitle));
        EXPECT_EQ(topAlert()->confirmText(), QStringLiteral("base_ok"));
        EXPECT_FALSE(topAlert()->showCancel());
    }
    EXPECT_EQ(presenter->alertKind(), c.kind);
    EXPECT_EQ(hub->vpnStatus(), c.status);
    EXPECT_EQ(hub->isSuspendedStatusAcknowledged(), c.acknowledged);
    EXPECT_EQ(dismissed, c.dismissed);
}

// The reverse of the constructor's registration order. The comparison also fails if a second
// dismissal pass appends the names again.
const std::vector<std::string> kNewestFirst{"dns-leak test", "speed test"};

// Traced for the silent row: `serverDown` opens the alert, acknowledging it closes the dialogs and
// sets the flag, and the following `serverDown` and `outOfData` open nothing, so the status stays
// `serverDown`. In the row with `disconnected` the flag is cleared, so the next `serverDown`
// alerts again.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HubStatusAlertTest,
    ::testing::Values(
        AlertCase{"RepeatedServerDownDoesNotStack", {VS::serverDown, VS::serverDown}, 1, "scan_connectionSuspended",
                  AK::suspended, VS::serverDown, false, {}},
        AlertCase{"OutOfDataShowsTheSuspendedAlert", {VS::outOfData}, 1, "scan_connectionSuspended", AK::suspended,
                  VS::outOfData, false, {}},
        AlertCase{"RemovalReplacesASuspendedAlert", {VS::serverDown, VS::removedFromNetwork}, 1,
                  "scan_connectionTerminated", AK::terminated, VS::removedFromNetwork, false, {}},
        AlertCase{"ConnectedClosesASuspendedAlertWithoutAcknowledging", {VS::serverDown, VS::connected}, 0, nullptr,
                  AK::none, VS::connected, false, {}},
        AlertCase{"AcknowledgingClosesTheTestDialogsNewestFirst", {VS::serverDown, Acknowledge{}}, 0, nullptr, AK::none,
                  VS::serverDown, true, kNewestFirst},
        AlertCase{"AnAcknowledgedSuspensionStaysSilent", {VS::serverDown, Acknowledge{}, VS::serverDown, VS::outOfData},
                  0, nullptr, AK::none, VS::serverDown, true, kNewestFirst},
        AlertCase{"DisconnectedClearsTheAcknowledgement",
                  {VS::serverDown, Acknowledge{}, VS::disconnected, VS::serverDown}, 1, "scan_connectionSuspended",
                  AK::suspended, VS::serverDown, false, kNewestFirst},
        AlertCase{"ARemovalIgnoresEveryLaterStatus",
                  {VS::removedFromNetwork, VS::serverDown, VS::outOfData, VS::disconnected, VS::connected}, 1,
                  "scan_connectionTerminated", AK::terminated, VS::removedFromNetwork, false, {}},
        AlertCase{"TransitionalStatusesChangeNothing", {VS::connecting, VS::disconnecting, VS::unavailable}, 0, nullptr,
                  AK::none, VS::connected, false, {}}),
    [](const ::testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

TEST(ConnectionTestPopupDismisserTest, UnregisteringIsOnceAndDismissAllKeepsTheList) {
    ConnectionTestPopupDismisser dismisser;
    dismisser.dismissAll();  // nothing registered: nothing happens
    std::vector<int> closed;
    // Declared ahead of its assignment so that the action can capture it by reference; it holds
    // the real function by the time `dismissAll` runs the action.
    std::function<void()> unregisterFirst;
    unregisterFirst = dismisser.registerDismiss([&] {
        closed.push_back(1);
        unregisterFirst();  // a dialog that unregisters while it closes
    });
    const auto unregisterSecond = dismisser.registerDismiss([&] { closed.push_back(2); });
    // Does the same as the second action, so the list must tell entries apart by registration and
    // not by what they do.
    const auto unregisterTwin = dismisser.registerDismiss([&] { closed.push_back(2); });
    dismisser.dismissAll();
    // Newest first: the twin, the second, then the first. The first removes itself during the
    // pass, which leaves two entries.
    EXPECT_EQ(closed, (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(dismisser.size(), 2u);
    unregisterTwin();
    unregisterTwin();  // the second call removes nothing, not the equal action of another dialog
    EXPECT_EQ(dismisser.size(), 1u);
    unregisterSecond();
    EXPECT_EQ(dismisser.size(), 0u);
}

// `web` says whether the text is accepted as a web address, `logged` what may be written to a log.
// Both are checked for each row, so refused addresses need a loggable form too.
struct AddressCase {
    const char* name;
    const char* text;
    bool web;
    const char* logged;
};

class WebAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressTest, OnlyHttpAndHttpsWithAHostAreWebAddresses) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(webAddressOf(QString::fromUtf8(c.text)).has_value(), c.web);
    EXPECT_EQ(loggableAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.logged));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressTest,
    ::testing::Values(AddressCase{"Https", "https://pay.example.test/plan?token=s3cret#x", true, "https://pay.example.test/plan"},
                      AddressCase{"HttpUpperCase", "HTTP://Pay.Example.test:8080/", true, "http://pay.example.test:8080/"},
                      AddressCase{"UserInfoDropped", "https://user:pw@pay.example.test/", true, "https://pay.example.test/"},
                      AddressCase{"File", "file:///C:/Windows/System32/calc.exe", false, "file:///C:/Windows/System32/calc.exe"},
                      AddressCase{"CustomProtocol", "ms-settings:privacy?x=1", false, "ms-settings:privacy"},
                      AddressCase{"NoHost", "https:///plan", false, "https:///plan"},
                      AddressCase{"Relative", "/plan?token=1", false, "/plan"},
                      AddressCase{"Javascript", "javascript:alert(1)", false, "javascript:alert(1)"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// The launcher's calls, with the answer it gives.
class RecordingLauncher : public engine::UrlLauncherPlugin {
public:
    // Records the address before answering, so a launch that is answered with false is still
    // counted.
    bool launchUrl(const std::string& url) override {
        launched.push_back(url);
        return answer;
    }
    std::vector<std::string> launched;
    bool answer = true;
};

class HubPurchaseFlowTest : public test::HubStartTest {
protected:
    HubPurchaseFlowTest() { openHub(); }

    // The purchase page the control plane named.
    void givePayUrl(const char* url) { hub->setPayUrl(QString::fromLatin1(url)); }

    // Declared before `flow`, which holds its address, so it is built first and destroyed last.
    RecordingLauncher launcher;
    HubPurchasePlanFlow flow{{.alerts = alerts, .texts = texts, .toasts = toasts, .urlLauncher = &launcher}};
};

TEST_F(HubPurchaseFlowTest, AWebPageOpensBesideTheConfirmation) {
    givePayUrl("https://pay.example.test/plan?token=s3cret");
    flow.show(*hub);
    // Exactly one route, as this fixture puts no page beneath the dialog. It is an assertion
    // because the next line dereferences the top route.
    ASSERT_EQ(dialogs.stack().size(), 1u);
    auto* dialog = qobject_cast<AlertDialogModel*>(dialogs.top()->controller());
    EXPECT_EQ(dialog->title(), QStringLiteral("scan_paymentConfirmationTitle"));
    EXPECT_TRUE(dialog->showCancel());
    // The launcher gets the whole address, query included; only the loggable form is shortened.
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{"https://pay.example.test/plan?token=s3cret"}));
    EXPECT_TRUE(shownToasts().empty());
}

TEST_F(HubPurchaseFlowTest, AnythingButAWebPageOnlyShowsTheFailure) {
    givePayUrl("file:///C:/Windows/System32/calc.exe");
    flow.show(*hub);
    // The confirmation appears even though the address is refused; the refusal stops the launch
    // and adds the toast.
    EXPECT_EQ(dialogs.stack().size(), 1u);
    EXPECT_TRUE(launcher.launched.empty());
    EXPECT_EQ(shownToasts(), (std::vector<std::string>{"failure:web_page_invalid_address"}));
}

// `givePayUrl` is not called here, so the flow meets a hub without an address set by the test and
// must leave the launcher alone.
TEST_F(HubPurchaseFlowTest, WithoutAPurchasePageOnlyTheDialogShows) {
    flow.show(*hub);
    EXPECT_EQ(dialogs.stack().size(), 1u);
    EXPECT_TRUE(launcher.launched.empty());
}

}  // namespace
}  // namespace lumvale
