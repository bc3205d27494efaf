// The hub view's state over the real controller and session on the stand-ins: the
// route's arguments (wrong types ignored, an empty code not queued), the clipboard code
// on the code page and on the connected page with its add-network sheet, the menu's
// block while a code is verified, the page switcher's timing under reduced motion, and
// the covering page routes that pause the controller while dialogs do not.
#include "app/pages/connection/hub/widgets/hub_add_network_sheet_model.h"
#include "app/pages/connection/hub/widgets/hub_network_switcher.h"
#include "app/pages/connection/hub/widgets/start_page_state.h"
#include "app/provider/hub_page_views.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using VS = VpnConnectStatus;

// The flag is read on each call, so a test can flip it while the page is open and the next query
// sees the new value.
class FixedReducedMotion : public ReducedMotion {
public:
    bool animationsDisabled() const override { return disabled; }
    bool disabled = false;
};

// Puts the view's state on a real navigator stack: the splash route at the bottom and, after
// openPage, the hub route above it. Stack sizes in the tests count from there, so 2 means that
// nothing lies over the hub.
class StartPageStateTest : public test::HubStartTest {
protected:
    // The observer is registered before the first push, so it hears of the splash route as well as
    // of the hub route.
    StartPageStateTest() {
        views.addObserver(routes);
        views.push(NewRoute{.name = QStringLiteral("/splashPage")});
    }
    // The state goes first because it was built over the raw view pointer and the controller owned
    // by the route. The observer must be taken off by hand: routes is declared after views and so
    // is destroyed before it, which would leave the navigator with a dangling observer.
    ~StartPageStateTest() override {
        state.reset();
        view.reset();
        views.removeObserver(routes);
    }

    // The hub route on the navigator with a new controller, and the view's state over it.
    StartPageState& openPage(const QVariantMap& values = {}) {
        auto controller = std::make_unique<test::Hub>(hubServices(), effects);
        // Drops the fixture's own controller, so the one on the route is the only hub left for the
        // test to drive.
        hub.reset();
        // The raw pointer has to be taken now, since the unique_ptr is empty once it has been
        // moved into the route.
        test::Hub* made = controller.get();
        NewRoute route{.name = QStringLiteral("/homePage"), .registration = QStringLiteral("StartLogic")};
        route.controller = std::move(controller);
        views.push(std::move(route));
        view = std::make_unique<QQuickItem>();
        // The route is already on the stack when the state is built. The state receives the
        // controller by reference and the item as a raw pointer, so both must outlive it.
        state = std::make_unique<StartPageState>(services(), *made, view.get(), values);
        // The fixture's teardown reaches the controller through `hub`; the route owns it.
        hubOnRoute = made;
        return *state;
    }
    StartPageServices services() {
        return StartPageServices{.network = page,
                                 .navigator = views,
                                 .routes = routes,
                                 .alerts = viewAlerts,
                                 .dismisser = dismisser,
                                 .texts = texts,
                                 .toast = toast,
                                 .reducedMotion = motion,
                                 .switcherHost = switcherHost};
    }
    // Gives null for an empty stack and also when the top route has another controller, so a
    // non-null result proves that the add-network sheet is on top.
    HubAddNetworkSheetModel* sheet() const {
        return views.top() ? qobject_cast<HubAddNetworkSheetModel*>(views.top()->controller()) : nullptr;
    }

    // Declaration order matters from here on: the alert dialog and the switcher host are built
    // from views, the library from language and the toast from library, so each must come after
    // what it is given.
    AppNavigator views;
    HubPageRouteObserver routes;
    OxAlertDialog viewAlerts{views, clock};
    ConnectionTestPopupDismisser dismisser;
    NavigatorNetworkSwitcherHost switcherHost{views};
    NetworkControllerHubPage page{controller};
    CurrentLanguage language;
    TranslationLibrary library{language};
    AppToast toast{clock, library};
    FixedReducedMotion motion;
    std::unique_ptr<QQuickItem> view;
    std::unique_ptr<StartPageState> state;
    // Does not own the controller; it is valid only while the hub route stays on the navigator,
    // and null until openPage has run.
    test::Hub* hubOnRoute = nullptr;
};

// One row: the route arguments as the page receives them, and the code expected in the
// controller's queue afterwards.
struct ArgumentCase {
    const char* name;
    QVariantMap values;
    // The code queued for the panel, if any.
    std::optional<std::string> queued;
};

class StartPageArgumentTest : public StartPageStateTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(StartPageArgumentTest, TakesOnlyArgumentsOfTheirType) {
    openPage(GetParam().values);
    // A fresh home has no active network: the page comes from that, not from a stray argument.
    EXPECT_EQ(hubOnRoute->pageStatus(), PageStatus::inputCode);
    // The queued code may be absent, so both sides are turned into an optional string; one
    // comparison then covers "nothing queued" and "this code queued".
    const auto& incoming = hubOnRoute->incomingAccessCode();
    EXPECT_EQ(incoming ? std::optional<std::string>(incoming->accessCode) : std::nullopt, GetParam().queued);
}

// The numeric row has eight digits and would look like a code if it were converted to text, yet it
// must be ignored because it is not a string. The last row shows that an accepted code is queued
// in capitals: ab12cd34 becomes AB12CD34.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartPageArgumentTest,
    ::testing::Values(
        ArgumentCase{"None", {}, std::nullopt},
        ArgumentCase{"PageAsText", {{QStringLiteral("pageUI"), QStringLiteral("connected")}}, std::nullopt},
        ArgumentCase{"PageAsNumber", {{QStringLiteral("pageUI"), 2}}, std::nullopt},
        ArgumentCase{"CodeAsNumber", {{QStringLiteral("scannedAccessCode"), 12345678}}, std::nullopt},
        ArgumentCase{"EmptyCode", {{QStringLiteral("scannedAccessCode"), QString()}}, std::nullopt},
        ArgumentCase{"Code", {{QStringLiteral("scannedAccessCode"), QStringLiteral("ab12cd34")}}, "AB12CD34"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST_F(StartPageStateTest, TheCallbacksLiveWithTheView) {
    openPage();
    EXPECT_TRUE(hubOnRoute->onVpnStatusAlert);
    EXPECT_TRUE(hubOnRoute->onClipboardAccessCode);
    // Only the state is destroyed here; the route still owns the controller, so the pointer may be
    // read below. Ending the state clears both callbacks and closes the controller. The fixture's
    // own reset later finds the pointer empty and does nothing.
    state.reset();
    EXPECT_FALSE(hubOnRoute->onVpnStatusAlert);
    EXPECT_FALSE(hubOnRoute->onClipboardAccessCode);
    EXPECT_TRUE(hubOnRoute->isClosed());
}

TEST_F(StartPageStateTest, AClipboardCodeOnTheCodePageIsOnlyQueued) {
    openPage();
    // The menu is opened first so that the test can see the clipboard code closing it.
    hubOnRoute->setSideMenuOpen(true);
    const base::Future<bool> taken = state->_handleClipboardAccessCode("AB12CD34");
    ASSERT_TRUE(test::runUntilComplete(taken));
    EXPECT_TRUE(taken.result());
    EXPECT_FALSE(hubOnRoute->isSideMenuOpen());
    EXPECT_FALSE(hubOnRoute->isAddingNetwork()) << "no network is active: no add flow";
    ASSERT_TRUE(hubOnRoute->incomingAccessCode());
    EXPECT_EQ(hubOnRoute->incomingAccessCode()->accessCode, "AB12CD34");
    EXPECT_EQ(views.stack().size(), 2u) << "no sheet on the code page";
}

TEST_F(StartPageStateTest, OnTheConnectedPageACodeOpensOneSheetAndClosingItRestoresTheStatus) {
    // The network, the membership and the session are set up before the page opens, because the
    // tests expect the connected page straight after openPage.
    addNetwork("net-A");
    joinNetworks({"net-A"}, "net-A");
    connectSession("net-A");
    openPage();
    ASSERT_EQ(hubOnRoute->pageStatus(), PageStatus::connected);
    ASSERT_EQ(hubOnRoute->vpnStatus(), VS::connected);

    // This future is not awaited, as it stays pending while the sheet is open. The sheet itself is
    // pushed during the call, which is why it can be checked on the next line without running the
    // event loop.
    const base::Future<bool> first = state->_handleClipboardAccessCode("AB12CD34");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->scannedAccessCode(), QStringLiteral("AB12CD34"));
    // The colour is in ARGB order: alpha 0x59 is 89 of 255, a black barrier of about 35 percent.
    EXPECT_EQ(views.top()->barrierColor().rgba(), 0x59000000u);
    EXPECT_TRUE(views.top()->barrierDismissible());
    EXPECT_TRUE(state->isClipboardSheetOpen());
    EXPECT_TRUE(hubOnRoute->isAddingNetwork());

    // The refusal comes as a completed future holding false, not as an exception, and the first
    // call stays pending.
    const base::Future<bool> second = state->_handleClipboardAccessCode("EF56GH78");
    ASSERT_TRUE(test::runUntilComplete(second));
    EXPECT_FALSE(second.result()) << "one clipboard sheet at a time";

    // A tap outside the sheet.
    ASSERT_TRUE(views.barrierClicked());
    ASSERT_TRUE(settleUntil([&] { return first.isCompleted(); }));
    // The result is true although the sheet was dismissed without adding anything, so true does
    // not tell a caller that a network was joined.
    EXPECT_TRUE(first.result());
    EXPECT_FALSE(state->isClipboardSheetOpen());
    EXPECT_FALSE(hubOnRoute->isAddingNetwork());
    EXPECT_EQ(hubOnRoute->pageStatus(), PageStatus::connected);
    EXPECT_EQ(hubOnRoute->vpnStatus(), VS::connected);
}

TEST_F(StartPageStateTest, AnAddedNetworkClosesTheSheetAndMyNetworksRevealsIt) {
    addNetwork("net-A");
    joinNetworks({"net-A"}, "net-A");
    connectSession("net-A");
    // This network is added after the session was joined with net-A alone, so its code leads to a
    // network that is new to the session.
    const std::string code = addNetwork("net-B");
    openPage();
    ASSERT_EQ(hubOnRoute->pageStatus(), PageStatus::connected);

    const base::Future<bool> taken = state->_handleClipboardAccessCode(code);
    ASSERT_NE(sheet(), nullptr);
    sheet()->submit(QString::fromStdString(code));
    // Looks at the top route anew on each poll, since the sheet has to go and My Networks has to
    // come before the cast succeeds.
    const auto myNetworks = [&]() -> HubNetworkSwitcherLogic* {
        return views.top() ? qobject_cast<HubNetworkSwitcherLogic*>(views.top()->controller()) : nullptr;
    };
    ASSERT_TRUE(settleWithFrames([&] { return myNetworks() != nullptr; }));
    EXPECT_EQ(myNetworks()->inputs().revealNetworkId, std::optional<std::string>("net-B"));
    // Splash, hub and My Networks make 3; a sheet left underneath would make it 4.
    EXPECT_EQ(views.stack().size(), 3u) << "the sheet closed before My Networks opened";

    // My Networks is closed before the handler's future is awaited, and by the time that future
    // completes the sheet flag must be clear again.
    views.pop();
    ASSERT_TRUE(settleUntil([&] { return taken.isCompleted(); }));
    EXPECT_TRUE(taken.result());
    EXPECT_FALSE(state->isClipboardSheetOpen());
}

TEST_F(StartPageStateTest, TheMenuStaysShutWhileACodeIsVerified) {
    openPage();
    // Only the chat status differs between the two taps, so it alone decides whether the menu
    // opens.
    hubOnRoute->setUiState({.chatStatus = ChatCodeStatus::verifying});
    state->menuTapped();
    EXPECT_FALSE(hubOnRoute->isSideMenuOpen());
    hubOnRoute->setUiState({.chatStatus = ChatCodeStatus::normal});
    state->menuTapped();
    EXPECT_TRUE(hubOnRoute->isSideMenuOpen());
}

TEST_F(StartPageStateTest, PageChangesAreImmediateUnderReducedMotion) {
    openPage();
    const QVariantMap normal = state->pageTransition();
    EXPECT_EQ(normal.value(QStringLiteral("duration")).toInt(), 160);
    EXPECT_EQ(normal.value(QStringLiteral("reverseDuration")).toInt(), 90);
    EXPECT_EQ(normal.value(QStringLiteral("slideOffset")).toInt(), 8);
    // The first map is a finished copy and does not follow the setting, so the transition must be
    // asked for again. The page is not reopened, which shows that the setting is read at the time
    // of the call.
    motion.disabled = true;
    const QVariantMap reduced = state->pageTransition();
    EXPECT_EQ(reduced.value(QStringLiteral("duration")).toInt(), 0);
    EXPECT_EQ(reduced.value(QStringLiteral("reverseDuration")).toInt(), 0);
    EXPECT_EQ(reduced.value(QStringLiteral("slideOffset")).toInt(), 0);
}

TEST_F(StartPageStateTest, APushedPagePausesTheHubADialogDoesNot) {
    openPage();
    // The route kind makes the difference: this one is a dialog and leaves the hub visible, while
    // the device list below is pushed with the default kind and hides it.
    views.push(NewRoute{.name = QStringLiteral("sheet"), .kind = RouteKind::dialog});
    EXPECT_TRUE(hubOnRoute->_isHubPageVisible);
    views.pop();
    views.push(NewRoute{.name = QStringLiteral("/deviceListPage")});
    EXPECT_FALSE(hubOnRoute->_isHubPageVisible);
    // Removing the covering page must make the hub visible again, or the controller would stay
    // paused after the user comes back.
    views.pop();
    EXPECT_TRUE(hubOnRoute->_isHubPageVisible);
}

}  // namespace
}  // namespace lumvale
