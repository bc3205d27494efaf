// The hub's screen offscreen, over the real controller and session on the stand-ins:
// the page switcher's keys and its two timings stepped by the animation driver, the
// immediate change under reduced motion, the 375 column, the side drawer half as
// wide as the window, which a code being verified keeps shut, the connected page's
// speed-test action opening the speed-test popup, Escape over each dialog, the menu
// and a page, where the keyboard goes once it left the code's cells, and who keeps it
// when a code's lock ends under the help or the menu. Grabs are kept.
#include "app/pages/connection/hub/binding.h"
#include "app/pages/connection/hub/widgets/hub_access_code_info_sheet.h"
#include "app/pages/connection/hub/widgets/hub_access_code_panel_logic.h"
#include "app/pages/connection/speed_test/connection_speed_test_popup.h"
#include "app/pages/device/device_detail/device_detail_dialogs.h"
#include "app/provider/connection_tests.h"
#include "base/async/combinators.h"
#include "app/provider/hub_page_views.h"
#include "app/provider/translation_library_port.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/view_clipboard.h"
#include "tests/app/pages/connection/hub/access_code_host_stand_in.h"
#include "app/widgets/after_next_frame.h"
#include "app/widgets/base_text_style.h"
#include "app/widgets/window_manager.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/focus_mark.h"
#include "tests/support/tab_walk.h"
#include "tests/support/recording_window_plugin.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// The hub's controller, session and stand-ins, as the controller's own tests build them.
struct HubBench : test::HubStartTest {
    void TestBody() override {}
    using test::HubStartTest::controller;
    using test::HubStartTest::hubServices;
    using test::HubStartTest::texts;
    using test::HubStartTest::effects;
    using test::HubStartTest::services;
    using test::HubStartTest::clock;
    using test::HubStartTest::addNetwork;
    using test::HubStartTest::joinNetworks;
    using test::HubStartTest::network;
};

class SwitchableMotion : public ReducedMotion {
public:
    bool animationsDisabled() const override { return disabled; }
    bool disabled = false;
};

class StartPageScreenTest : public ShellScreenTest {
protected:
    StartPageScreenTest() { bench.window().resize(800, 620); }
    // The hub's view state and controller go before the hub's services do, which are
    // members here while the views and the navigator belong to the bases.
    ~StartPageScreenTest() override {
        if (QQuickItem* view = named(QStringLiteral("startPage"))) delete view->findChild<StartPageState*>();
        navigator.pushAndRemoveAll(NewRoute{.name = QStringLiteral("/end")});
        settle();
        navigator.removeObserver(routes);
        // A popup's speed test ends with its content; the run then ends on the loop.
        speedTest.cancelSpeedTest();
        test::runUntil([&] {
            clock.flush();
            return !speedTest.lastRun().isValid() || speedTest.lastRun().isCompleted();
        });
    }

    // The hub as the bottom route of the shell, with its own controller.
    QQuickItem* showHub() {
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        provideQmlSingleton(bench.engine(), windowManager);
        provideQmlSingleton(bench.engine(), pageTextStyles);
        provideQmlSingleton(bench.engine(), binding);
        provideQmlSingleton(bench.engine(), viewClipboard);
        provideQmlSingleton(bench.engine(), infoSheet);
        navigator.addObserver(routes);
        auto controller = std::make_unique<test::Hub>(hub.hubServices(), hub.effects);
        logic = controller.get();
        NewRoute route{.name = QStringLiteral("/homePage"),
                       .view = QStringLiteral("StartPage"),
                       .registration = QStringLiteral("StartLogic")};
        route.controller = std::move(controller);
        navigator.push(std::move(route));
        // Inside the gesture scope, as the application's view holds the navigator's.
        QQuickItem* root = load(
            "Item { width: 800; height: 620; AppGestureScope { anchors.fill: parent; NavigatorView {} } ToastLayer {} }");
        settle();
        return root;
    }
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench.window().grabWindow();
    }
    // Plays the motions out (a page's slide, a drawer's or dialog's 350 ms) frame by
    // frame: a slide's animator moves on with the frames.
    void playMotions() {
        for (int elapsed = 0; elapsed < 350; elapsed += 50) {
            advance(50);
            settle();
        }
    }
    QQuickItem* named(const QString& name) const { return bench.item(name); }
    QQuickItem* page(const char* status) const {
        return named(QStringLiteral("hub-page-status-") + QString::fromLatin1(status));
    }
    double yOf(QQuickItem* item) const { return item->mapToScene(QPointF(0, 0)).y(); }

    HubBench hub;
    HubPageRouteObserver routes;
    OxAlertDialog alerts{navigator, clock};
    ConnectionTestPopupDismisser dismisser;
    NavigatorNetworkSwitcherHost switcherHost{navigator};
    NetworkControllerHubPage network{hub.controller};
    SwitchableMotion motion;
    test::RecordingWindowPlugin plugin;
    WindowManager windowManager{&plugin};
    BaseTextStyle pageTextStyles{config};
    StartBinding binding{StartPageServices{
        .network = network,
        .navigator = navigator,
        .routes = routes,
        .alerts = alerts,
        .dismisser = dismisser,
        .texts = hub.texts,
        .toast = toast,
        .reducedMotion = motion,
        .switcherHost = switcherHost,
        .sideDrawer =
            [this](double width) {
                NewRoute drawer{.name = QStringLiteral("/sideSlidePage"),
                                .view = viewUrl(R"(Rectangle { objectName: "drawer-content"; color: "#ff336699" })")};
                drawer.viewProperties = {{QStringLiteral("width"), width}};
                return drawer;
            },
        .openSpeedTest = [this] { base::spawn(speedTestPopup.show()); },
    }};
    test::Hub* logic = nullptr;
    // The access-code panel's clipboard and help.
    test::FixedClipboard clipboard;
    ViewClipboard viewClipboard{clipboard};
    InfoBottomSheet sheets{navigator};
    TranslationLibraryPort textPort{texts};
    HubAccessCodeInfoSheet infoSheet{sheets, textPort};
    // The speed test that the connected page's action opens, over the hub's network
    // controller, in the application's texts.
    NetworkControllerSpeedTest speedTestNetwork{hub.controller};
    ConnectionSpeedTestLogic speedTest{SpeedTestLogicServices{.network = &speedTestNetwork,
                                                              .networkStore = hub.services.storage->network(),
                                                              .texts = textPort,
                                                              .clock = clock,
                                                              .createPing = {}}};
    ConnectionSpeedTestPopup speedTestPopup{navigator, dismisser, speedTest};
};

TEST_F(StartPageScreenTest, ThePageSwitcherFadesAndSlidesThePagesInTheirColumn) {
    ASSERT_TRUE(showHub());
    QQuickItem* code = page("inputCode");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-page-switcher-area"), QRectF(0, 34, 800, 620 - 34)));
    bench.grab(QStringLiteral("code_page"));

    logic->setUiState({.pageStatus = PageStatus::connecting});
    QQuickItem* connecting = page("connecting");
    ASSERT_NE(connecting, nullptr);
    EXPECT_EQ(connecting->opacity(), 0);
    advance(45);
    settle();
    // Half of the outgoing 90 ms, and the incoming page still below its place.
    EXPECT_GT(code->opacity(), 0);
    EXPECT_LT(code->opacity(), 1);
    EXPECT_GT(connecting->opacity(), 0);
    EXPECT_LT(connecting->opacity(), 1);
    EXPECT_GT(yOf(connecting), 34);
    EXPECT_LT(yOf(connecting), 34 + 8);
    bench.grab(QStringLiteral("mid_change"));
    advance(50);
    settle();
    EXPECT_EQ(page("inputCode"), nullptr) << "the outgoing page is gone after 90 ms";
    EXPECT_LT(connecting->opacity(), 1) << "the incoming page takes 160 ms";
    advance(70);
    settle();
    EXPECT_EQ(connecting->opacity(), 1);
    EXPECT_EQ(yOf(connecting), 34);
    // The 375 column at the top centre.
    QQuickItem* title = named(QStringLiteral("hub-connecting-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->mapToScene(QPointF(0, 0)).x(), (800 - 375) / 2);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-connecting-title"),
                              {QStringLiteral("Connect to \nYour Network"), 30, QFont::Bold}));
    bench.grab(QStringLiteral("connecting_page"));
}

TEST_F(StartPageScreenTest, UnderReducedMotionAPageChangesAtOnce) {
    motion.disabled = true;
    ASSERT_TRUE(showHub());
    logic->setUiState({.pageStatus = PageStatus::connecting});
    settle();
    ASSERT_NE(page("connecting"), nullptr);
    EXPECT_EQ(page("connecting")->opacity(), 1);
    EXPECT_EQ(page("inputCode"), nullptr);
}

TEST_F(StartPageScreenTest, TheDrawerIsHalfTheWindowAndStaysShutWhileACodeIsVerified) {
    ASSERT_TRUE(showHub());
    QQuickItem* menu = named(QStringLiteral("hub-menu-button"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-menu-button"), QRectF(16, 0, 48, 48)));
    // Its picture, 24 by 24 in its top left corner, is one the build drew.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-menu-picture"), QRectF(16, 0, 24, 24)));
    EXPECT_EQ(named(QStringLiteral("hub-menu-picture"))->property("status").toInt(), 1) << "Image.Ready";

    logic->setUiState({.chatStatus = ChatCodeStatus::verifying});
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(30, 20));
    settle();
    EXPECT_EQ(named(QStringLiteral("hub-side-drawer")), nullptr);

    logic->setUiState({.chatStatus = ChatCodeStatus::normal});
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(30, 20));
    settle();
    ASSERT_NE(named(QStringLiteral("hub-side-drawer")), nullptr);
    advance(350);
    settle();
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("drawerPanel"), QRectF(0, 0, 400, 620)));
    ASSERT_NE(named(QStringLiteral("drawer-content")), nullptr);
    EXPECT_EQ(named(QStringLiteral("drawer-content"))->width(), 400);
    bench.grab(QStringLiteral("drawer"));

    // A tap outside closes it and clears the controller's flag.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(700, 300));
    advance(350);
    settle();
    EXPECT_FALSE(logic->isSideMenuOpen());
    EXPECT_EQ(named(QStringLiteral("hub-side-drawer")), nullptr);
}

TEST_F(StartPageScreenTest, TheConnectedPagesSpeedTestActionOpensTheSpeedTestPopup) {
    ASSERT_TRUE(showHub());
    logic->setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::connected});
    advance(160);
    settle();
    QQuickItem* pill = named(QStringLiteral("hub-speed-test-pill"));
    ASSERT_NE(pill, nullptr);
    ASSERT_TRUE(pill->isVisible());
    EXPECT_EQ(named(QStringLiteral("speedTestContent")), nullptr);

    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(pill));
    ASSERT_TRUE(test::runUntil([&] {
        settle();
        return named(QStringLiteral("speedTestContent")) != nullptr;
    }));
    EXPECT_EQ(navigator.top()->view(), QString::fromLatin1(ConnectionSpeedTestPopup::kView));
    EXPECT_EQ(navigator.top()->kind(), RouteKind::dialog);
    EXPECT_TRUE(bench.hasText(QStringLiteral("speedTestTitle"), {QStringLiteral("Speed Test")}));
    advance(300);
    settle();
    bench.grab(QStringLiteral("speed_test_popup"));
}

// Escape over each dialog, the menu and a page, each opened over the hub through what
// opens it on its own screen: it closes them as the back action does, and leaves a dialog
// that refuses the back action.
class StartPageEscapeTest : public StartPageScreenTest, public ::testing::WithParamInterface<struct EscapeCase> {
public:
    void openAccessCodeHelp() { bench.tap(named(QStringLiteral("hub-access-code-help-link"))); }
    void openSpeedTest() { base::spawn(speedTestPopup.show()); }
    void openMenu() {
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(30, 20));
        advance(350);
        settle();
    }
    // A page over the hub, slid in.
    void openPage() {
        (void)navigator.push(NewRoute{.name = QStringLiteral("/settingPage"),
                                      .view = viewUrl(R"(Rectangle { objectName: "menu-page"; color: "white" })")});
        playMotions();
    }
    // The menu, then a page it opens, left again by Escape.
    void openMenuAndReturnFromAPage() {
        openMenu();
        openPage();
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
        playMotions();
        ASSERT_EQ(named(QStringLiteral("menu-page")), nullptr);
    }
    // A page over the hub, and a few clicks on empty spots of it: none may take the focus
    // off the screen, as a click beside a field takes it off the field.
    void openPageAndClickBesideItsContent() {
        openPage();
        for (const QPoint spot : {QPoint(700, 500), QPoint(100, 500), QPoint(400, 300)}) {
            QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, spot);
        }
    }
    void openRename() { (void)switcherHost.showRenameDialog(QStringLiteral("Home")); }
    void openDeleteNetwork() { (void)switcherHost.showDeleteDialog(); }
    void openAddClient() { (void)deviceDialogs.askClientName("Add Client", "Client 1"); }
    void openEditName() { (void)deviceDialogs.askNewName("Gateway"); }
    void openRemoveAccessCode() { (void)deviceDialogs.confirmRemoveAccessCode(); }
    void openAccessCodeQr() {
        const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(clock.now());
        (void)deviceDialogs.showAccessCodeQr(
            DeviceAccessCodeModel{.code = "ABCDEFGH", .expiresAtMs = now.time_since_epoch().count() + 600'000});
    }

    NavigatorDeviceDetailDialogs deviceDialogs{navigator, alerts};
};

struct EscapeCase {
    const char* name;
    void (StartPageEscapeTest::*open)();
    // The item that shows while it is open.
    const char* shown;
    bool closes;
};
void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.name; }

TEST_P(StartPageEscapeTest, EscapeDoesWhatTheBackActionDoes) {
    ASSERT_TRUE(showHub());
    // A click on an empty spot beside the column first, which drops a field's focus.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(700, 500));
    (this->*GetParam().open)();
    ASSERT_TRUE(test::runUntil([&] {
        settle();
        return named(QString::fromLatin1(GetParam().shown)) != nullptr;
    }));
    advance(350);
    settle();
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    playMotions();
    if (GetParam().closes) {
        EXPECT_EQ(named(QString::fromLatin1(GetParam().shown)), nullptr);
        EXPECT_EQ(navigator.currentName(), QStringLiteral("/homePage"));
        EXPECT_FALSE(logic->isSideMenuOpen());
    } else {
        EXPECT_NE(named(QString::fromLatin1(GetParam().shown)), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, StartPageEscapeTest,
    ::testing::Values(
        EscapeCase{"AccessCodeHelp", &StartPageEscapeTest::openAccessCodeHelp, "infoSheetPanel", true},
        EscapeCase{"SpeedTest", &StartPageEscapeTest::openSpeedTest, "speedTestContent", true},
        EscapeCase{"Menu", &StartPageEscapeTest::openMenu, "hub-side-drawer", true},
        EscapeCase{"MenuAfterAPageItOpened", &StartPageEscapeTest::openMenuAndReturnFromAPage, "hub-side-drawer", true},
        EscapeCase{"APageAfterClicksOnEmptySpots", &StartPageEscapeTest::openPageAndClickBesideItsContent, "menu-page", true},
        EscapeCase{"RenameNetwork", &StartPageEscapeTest::openRename, "renameNetworkDialog", true},
        EscapeCase{"DeleteNetwork", &StartPageEscapeTest::openDeleteNetwork, "deleteNetworkDialog", true},
        EscapeCase{"AddClient", &StartPageEscapeTest::openAddClient, "device-client-name-dialog", true},
        EscapeCase{"RemoveAccessCode", &StartPageEscapeTest::openRemoveAccessCode, "device-remove-access-code-dialog", true},
        EscapeCase{"AccessCodeQr", &StartPageEscapeTest::openAccessCodeQr, "device-access-code-qr-dialog", true},
        // Built on the input dialog's frame, which refuses the back action.
        EscapeCase{"EditName", &StartPageEscapeTest::openEditName, "device-edit-name-dialog", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The code page driven by the mouse and the keys, frame by frame.
class CodePageKeysTest : public StartPageScreenTest {
public:
    static constexpr char kListPath[] = "/inc/m-lumvale/p/network/v1/list";
    static constexpr char kAccessPath[] = "/inc/m-lumvale/p/dynamic-code/v1/access";
    static constexpr int kLockSeconds = 3;

    void lockAWrongCode() {
        hub.services.standin.script(kAccessPath,
                                    ScriptedReply{.info = {{"verifyResult", false}, {"lockTime", kLockSeconds}}});
        click(QStringLiteral("hub-access-code-box-0"));
        typeText(QStringLiteral("abcdefgh"));
        ASSERT_TRUE(settleUntil([&] { return logic->chatStatus() == ChatCodeStatus::rateLimited; }));
    }

    // Before the hub opens: a saved network it is not connected to, which the control
    // plane lists as joined until My Networks deletes it.
    void saveNetwork() {
        hub.addNetwork("net-A");
        hub.joinNetworks({"net-A"}, "net-A");
        hub.services.standin.script(kListPath, ScriptedReply{.info = base::Json::array({{{"model", "VX1"},
                                                                                          {"networkId", "net-A"},
                                                                                          {"enableStatus", true},
                                                                                          {"networkName", "Name of net-A"},
                                                                                          {"joinTime", 1767225600000}}})});
    }
    void typeAb() {
        click(QStringLiteral("hub-access-code-box-0"));
        typeText(QStringLiteral("ab"));
        settle();
        ASSERT_TRUE(cell(2)->hasActiveFocus());
    }
    void openHelp() {
        click(QStringLiteral("hub-access-code-help-link"));
        ASSERT_TRUE(settleUntil([&] { return named(QStringLiteral("infoSheetPanel")) != nullptr; }));
    }
    void openMenu() {
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(30, 20));
        ASSERT_TRUE(settleUntil([&] { return named(QStringLiteral("drawer-content")) != nullptr; }));
    }
    void click(const QString& name) {
        QQuickItem* item = named(name);
        ASSERT_TRUE(item) << name.toStdString();
        bench.tap(item);
        playMotions();
    }
    template <typename Predicate>
    bool settleUntil(Predicate done, std::chrono::milliseconds limit = test::kSafetyLimit) {
        return test::runUntil(
            [&] {
                advance(50);
                hub.clock.flush();
                settle();
                return done();
            },
            limit);
    }
    // Until the window has drawn a frame after now: what the views left for after the
    // next frame has run by then.
    void settleAFrame() {
        QObject waiting;
        bool drawn = false;
        runAfterNextFrame(bench.window(), waiting, [&] { drawn = true; });
        ASSERT_TRUE(settleUntil([&] { return drawn; }));
    }
    QQuickItem* cell(int index) const { return named(QStringLiteral("hub-access-code-cell-%1").arg(index)); }
    QStringList texts() const {
        QStringList shown;
        for (int index = 0; index < HubAccessCodePanelLogic::kCellCount; ++index) shown << cell(index)->property("text").toString();
        return shown;
    }
    // The cell under the row's mark of the keyboard, drawn in the accent colour; -1 for none.
    int drawnCell() const {
        const QQuickItem* mark = named(QStringLiteral("hub-access-code-mark"));
        if (!mark->isVisible() ||
            mark->property("border").value<QObject*>()->property("color").value<QColor>().rgba() != 0xFF5271ECu) {
            return -1;
        }
        for (int index = 0; index < HubAccessCodePanelLogic::kCellCount; ++index) {
            const QQuickItem* box = named(QStringLiteral("hub-access-code-box-%1").arg(index));
            if (box->mapToScene({0, 0}) == mark->mapToScene({0, 0})) return index;
        }
        return -1;
    }
};

// Where the keyboard goes on the code page once it left the cells: the help closed by
// Escape or by its button, opened after "ab" or on the untouched page, gives it to the
// first empty cell; the menu, which takes it from the cell, gives it back when Escape
// closes it; a click beside the cells takes it (no cell looks focused any more);
// deleting the current network through My Networks shows the code page with the first
// cell taking it. The cell drawn as focused is then the one that takes a typed
// character; with none drawn, no cell takes it.
class StartPageKeyboardTest : public CodePageKeysTest, public ::testing::WithParamInterface<struct KeyboardCase> {
public:
    void helpClosedByEscape() {
        typeAb();
        openHelp();
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
    }
    void helpClosedByItsButton() {
        typeAb();
        openHelp();
        click(QStringLiteral("infoSheetButton"));
    }
    void helpClosedOnTheUntouchedPage() {
        openHelp();
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
    }
    void menuClosedByEscape() {
        typeAb();
        openMenu();
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
        playMotions();
    }
    void clickBesideTheCells() {
        typeAb();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(700, 500));
    }
    void deleteTheCurrentNetwork() {
        click(QStringLiteral("hub-change-network"));
        ASSERT_TRUE(settleUntil([&] { return named(QStringLiteral("networkRow_net-A")) != nullptr; }));
        click(QStringLiteral("manageControl"));
        const auto trash = [&] {
            QQuickItem* row = named(QStringLiteral("networkRow_net-A"));
            QQuickItem* found = row ? row->findChild<QQuickItem*>(QStringLiteral("deleteControl")) : nullptr;
            return found && found->isVisible() ? found : nullptr;
        };
        ASSERT_TRUE(settleUntil(trash));
        bench.tap(trash());
        ASSERT_TRUE(settleUntil([&] { return named(QStringLiteral("deleteNetworkDialog")) != nullptr; }));
        hub.services.standin.unscript(kListPath);
        click(QStringLiteral("confirmButton"));
        ASSERT_TRUE(settleUntil([&] { return page("inputCode") != nullptr && named(QStringLiteral("hubNetworkSwitcher")) == nullptr; }));
    }
};

struct KeyboardCase {
    const char* name;
    void (StartPageKeyboardTest::*step)();
    // The hub opens on its saved network rather than on the code page.
    bool savedNetwork;
    // The cell drawn as focused after the step; -1 for none.
    int drawn;
};
void PrintTo(const KeyboardCase& row, std::ostream* out) { *out << row.name; }

TEST_P(StartPageKeyboardTest, TheCellDrawnAsFocusedTakesTheTyping) {
    if (GetParam().savedNetwork) saveNetwork();
    ASSERT_TRUE(showHub());
    (this->*GetParam().step)();
    const int drawn = GetParam().drawn;
    // The keyboard comes back once the dialog's route has gone, a few frames later.
    ASSERT_TRUE(settleUntil([&] { return drawnCell() == drawn && (drawn < 0 || cell(drawn)->hasActiveFocus()); },
                            std::chrono::seconds(5)))
        << "drawn as focused: " << drawnCell();
    QStringList expected = texts();
    if (drawn >= 0) expected[drawn] = QStringLiteral("C");
    typeText(QStringLiteral("c"));
    settle();
    EXPECT_EQ(texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartPageKeyboardTest,
    ::testing::Values(KeyboardCase{"HelpClosedByEscape", &StartPageKeyboardTest::helpClosedByEscape, false, 2},
                      KeyboardCase{"HelpClosedByItsButton", &StartPageKeyboardTest::helpClosedByItsButton, false, 2},
                      KeyboardCase{"HelpClosedOnTheUntouchedPage", &StartPageKeyboardTest::helpClosedOnTheUntouchedPage, false, 0},
                      KeyboardCase{"MenuClosedByEscape", &StartPageKeyboardTest::menuClosedByEscape, false, 2},
                      KeyboardCase{"ClickBesideTheCells", &StartPageKeyboardTest::clickBesideTheCells, false, -1},
                      KeyboardCase{"TheCurrentNetworkDeleted", &StartPageKeyboardTest::deleteTheCurrentNetwork, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The code page walked by the keys alone, with a joined network so that My Networks shows:
// nothing has the keyboard on the first frame and a typed key reaches no cell; Tab and
// Shift+Tab then go round the menu button, the window's minimise and close, the help link,
// the cells (one stop, which gives the keyboard to the first empty cell) and My Networks, each marked while it has
// the keyboard; Space, Enter and Return press a stop, and what it opened gives the
// keyboard back to it when Escape closes it. Grabs of each stop are kept.
class StartPageTabTest : public CodePageKeysTest {
public:
    static constexpr char kMenu[] = "hub-menu-button";
    static constexpr const char* kMinimise = test::kWindowMinimise;
    static constexpr const char* kClose = test::kWindowClose;
    static constexpr char kHelp[] = "hub-access-code-help-link";
    static constexpr char kCell0[] = "hub-access-code-cell-0";
    static constexpr char kMyNetworks[] = "hub-my-networks-button";

    // A joined network that is not the current one: the code page, with My Networks.
    void showUntouchedPage() {
        hub.addNetwork("net-A");
        hub.joinNetworks({"net-A"}, "");
        ASSERT_TRUE(showHub());
        ASSERT_TRUE(settleUntil([&] {
            const QQuickItem* myNetworks = named(QString::fromLatin1(kMyNetworks));
            return myNetworks && myNetworks->isVisible();
        }));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&bench.window(), key, modifiers);
        settle();
    }
    void tab() { press(Qt::Key_Tab); }
    void backtab() { press(Qt::Key_Backtab, Qt::ShiftModifier); }
    QString focusedName() {
        const QQuickItem* focused = bench.window().activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    // Until `name` has the keyboard; the cells' stop hands it to a cell a turn later.
    ::testing::AssertionResult reaches(const char* name) {
        if (settleUntil([&] { return focusedName() == QLatin1String(name); }, std::chrono::seconds(5))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the keyboard is on \"" << focusedName().toStdString() << "\", not on " << name;
    }
    // The focused stop shows it: a cell by its accent border, any other stop by its ring.
    bool focusShown() {
        const QQuickItem* focused = bench.window().activeFocusItem();
        if (!focused) return false;
        if (focused->objectName().startsWith(QStringLiteral("hub-access-code-cell-"))) {
            return drawnCell() == focused->objectName().section(QLatin1Char('-'), -1).toInt();
        }
        return focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")) && test::focusMarkDrawnWhole(focused, /*atRest=*/true);
    }
};

struct TabCase {
    const char* name;
    void (StartPageTabTest::*key)();
    // The stops the keyboard reaches, one key each, from the untouched page.
    std::vector<const char*> stops;
};
void PrintTo(const TabCase& row, std::ostream* out) { *out << row.name; }

class StartPageTabOrderTest : public StartPageTabTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(StartPageTabOrderTest, TheKeysGoRoundThePageInReadingOrder) {
    showUntouchedPage();
    EXPECT_EQ(drawnCell(), -1);
    typeText(QStringLiteral("c"));
    settle();
    EXPECT_EQ(texts(), QStringList(HubAccessCodePanelLogic::kCellCount, QString())) << "a key on the untouched page";
    int step = 0;
    for (const char* stop : GetParam().stops) {
        (this->*GetParam().key)();
        ASSERT_TRUE(reaches(stop)) << "step " << step;
        EXPECT_TRUE(focusShown()) << stop;
        bench.grab(QStringLiteral("hub-keys-%1-%2-%3").arg(QLatin1String(GetParam().name)).arg(step++).arg(QLatin1String(stop)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StartPageTabOrderTest,
    ::testing::Values(
        TabCase{"Tab", &StartPageTabTest::tab,
                {StartPageTabTest::kMenu, StartPageTabTest::kMinimise, StartPageTabTest::kClose, StartPageTabTest::kHelp,
                 StartPageTabTest::kCell0, StartPageTabTest::kMyNetworks, StartPageTabTest::kMenu}},
        TabCase{"ShiftTab", &StartPageTabTest::backtab,
                {StartPageTabTest::kMyNetworks, StartPageTabTest::kCell0, StartPageTabTest::kHelp, StartPageTabTest::kClose,
                 StartPageTabTest::kMinimise, StartPageTabTest::kMenu, StartPageTabTest::kMyNetworks}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cells' stop brings the keyboard to where the code goes on: typed by the keys alone,
// "ab" moves it to the third cell, and Tab away and Shift+Tab back bring it there again.
TEST_F(StartPageTabTest, TheCellsStopGivesTheKeyboardToTheFirstEmptyCell) {
    showUntouchedPage();
    for (const char* stop : {kMenu, kMinimise, kClose, kHelp, kCell0}) {
        tab();
        ASSERT_TRUE(reaches(stop));
    }
    typeText(QStringLiteral("ab"));
    ASSERT_TRUE(reaches("hub-access-code-cell-2"));
    tab();
    ASSERT_TRUE(reaches(kMyNetworks));
    backtab();
    ASSERT_TRUE(reaches("hub-access-code-cell-2"));
    typeText(QStringLiteral("c"));
    settle();
    EXPECT_EQ(texts().mid(0, 3), (QStringList{"A", "B", "C"}));
}

// While a wrong code's lock lasts the cells take no keyboard: Tab and Shift+Tab pass them
// by, also once the keyboard has left the row that held it when the lock began.
TEST_F(StartPageTabTest, TheKeysPassTheLockedCellsBy) {
    showUntouchedPage();
    lockAWrongCode();
    for (const char* stop : {kMyNetworks, kMenu, kMinimise, kClose, kHelp, kMyNetworks}) {
        tab();
        ASSERT_TRUE(reaches(stop));
    }
    backtab();
    EXPECT_TRUE(reaches(kHelp));
}

struct PressCase {
    const char* name;
    const char* stop;
    Qt::Key key;
    // The item that shows while what the stop opened is open.
    const char* shown;
};
void PrintTo(const PressCase& row, std::ostream* out) { *out << row.name; }

class StartPagePressTest : public StartPageTabTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(StartPagePressTest, AKeyPressesTheStopAndEscapeBringsTheKeyboardBack) {
    showUntouchedPage();
    const char* stop = GetParam().stop;
    ASSERT_TRUE(settleUntil([&] {
        if (focusedName() == QLatin1String(stop)) return true;
        tab();
        return false;
    }));
    press(GetParam().key);
    ASSERT_TRUE(settleUntil([&] { return named(QString::fromLatin1(GetParam().shown)) != nullptr; })) << "opened";
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    ASSERT_TRUE(settleUntil([&] { return named(QString::fromLatin1(GetParam().shown)) == nullptr; })) << "closed";
    EXPECT_TRUE(reaches(stop));
    EXPECT_TRUE(focusShown());
    EXPECT_EQ(drawnCell(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StartPagePressTest,
    ::testing::Values(PressCase{"HelpLinkBySpace", StartPageTabTest::kHelp, Qt::Key_Space, "infoSheetPanel"},
                      PressCase{"MenuButtonByEnter", StartPageTabTest::kMenu, Qt::Key_Enter, "drawer-content"},
                      PressCase{"MyNetworksByReturn", StartPageTabTest::kMyNetworks, Qt::Key_Return, "hubNetworkSwitcher"}),
    [](const auto& info) { return std::string(info.param.name); });

// The control plane's lock of a wrong code ends with the help or the menu opened over the
// hub meanwhile: what covers the hub keeps the keyboard, and a typed key reaches no cell,
// until Escape closes it; then, as with nothing over the hub, the first cell takes the
// keyboard and the typing.
class StartPageLockEndTest : public CodePageKeysTest, public ::testing::WithParamInterface<struct LockEndCase> {
public:
    static QStringList split(const char* code) {
        QStringList cells;
        for (const QChar c : QString::fromLatin1(code)) cells << QString(c);
        return cells;
    }
    // A key typed while the row's cover is open reaches no cell; then Escape closes it.
    void typeOverTheCoverAndCloseIt();
};

struct LockEndCase {
    const char* name;
    // Opens what covers the hub; none for nothing.
    void (StartPageLockEndTest::*cover)();
    // The item that shows while it is open.
    const char* shown;
};
void PrintTo(const LockEndCase& row, std::ostream* out) { *out << row.name; }

void StartPageLockEndTest::typeOverTheCoverAndCloseIt() {
    typeText(QStringLiteral("c"));
    settle();
    EXPECT_EQ(texts(), split("ABCDEFGH")) << "a key typed over the cover reaches no cell";
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    ASSERT_TRUE(settleUntil([&] { return named(QString::fromLatin1(GetParam().shown)) == nullptr; },
                            std::chrono::seconds(5)))
        << "Escape closes the cover";
}

TEST_P(StartPageLockEndTest, WhatCoversTheHubKeepsTheKeyboardWhenTheLockEnds) {
    ASSERT_TRUE(showHub());
    lockAWrongCode();
    ASSERT_EQ(texts(), split("ABCDEFGH"));
    const bool covered = GetParam().cover != nullptr;
    if (covered) (this->*GetParam().cover)();

    hub.clock.advance(std::chrono::seconds(kLockSeconds));
    ASSERT_EQ(logic->chatStatus(), ChatCodeStatus::normal);
    settleAFrame();
    if (covered) {
        EXPECT_FALSE(cell(0)->hasActiveFocus());
        typeOverTheCoverAndCloseIt();
        ASSERT_FALSE(HasFatalFailure());
    }
    // The full code draws no cell as focused.
    ASSERT_TRUE(settleUntil([&] { return cell(0)->hasActiveFocus(); }, std::chrono::seconds(5)));
    typeText(QStringLiteral("c"));
    settle();
    EXPECT_EQ(texts(), split("ACCDEFGH"));
}

INSTANTIATE_TEST_SUITE_P(
    Covers, StartPageLockEndTest,
    ::testing::Values(LockEndCase{"Nothing", nullptr, ""},
                      LockEndCase{"TheHelp", &StartPageLockEndTest::openHelp, "infoSheetPanel"},
                      LockEndCase{"TheMenu", &StartPageLockEndTest::openMenu, "drawer-content"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal that comes while the help covers the hub: the last cell is marked,
// but what covers the hub keeps the keyboard and a key typed reaches no cell; once Escape
// has closed it the last cell takes the keyboard, drawn as focused over the refused look.
class StartPageRefusalCoverTest : public StartPageLockEndTest {};

TEST_P(StartPageRefusalCoverTest, ARefusalUnderACoverWaitsForItToClose) {
    ASSERT_TRUE(showHub());
    hub.services.standin.script(kAccessPath, ScriptedReply{.info = {{"verifyResult", false}}, .delay = std::chrono::seconds(5)});
    click(QStringLiteral("hub-access-code-box-0"));
    typeText(QStringLiteral("abcdefgh"));
    ASSERT_TRUE(settleUntil([&] { return logic->chatStatus() == ChatCodeStatus::verifying; }));
    const bool covered = GetParam().cover != nullptr;
    if (covered) (this->*GetParam().cover)();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(settleUntil([&] { return logic->chatStatus() == ChatCodeStatus::failed; }, std::chrono::seconds(10)));
    settleAFrame();
    EXPECT_EQ(logic->focusedCodeCell(), 7) << "the last cell is marked";
    if (covered) {
        EXPECT_FALSE(cell(7)->hasActiveFocus()) << "the last cell took the keyboard from the cover";
        typeOverTheCoverAndCloseIt();
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(settleUntil([&] { return cell(7)->hasActiveFocus() && drawnCell() == 7; }, std::chrono::seconds(5)))
        << "drawn as focused: " << drawnCell();
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(texts(), split("ABCDEFG") << QString());
}

INSTANTIATE_TEST_SUITE_P(
    Covers, StartPageRefusalCoverTest,
    ::testing::Values(LockEndCase{"Nothing", nullptr, ""},
                      LockEndCase{"TheHelp", &StartPageLockEndTest::openHelp, "infoSheetPanel"}),
    [](const auto& info) { return std::string(info.param.name); });

// A full code refused or failed stays in the cells: the last cell takes the keyboard at
// once (its caret shows it, the cells keep the status's colours), Tab away and Shift+Tab
// back bring it there again, Backspace clears the code back to the first cell as after a
// tap on the last cell, and the right code typed then is sent, by the keys alone.
struct RefusalCase {
    const char* name;
    // Makes the next code fail its way.
    std::function<void(HubBench&)> refuse;
    ChatCodeStatus status;
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class StartPageRefusalTest : public StartPageTabTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartPageRefusalTest, TheKeysRetryARefusedCode) {
    const QString rightCode = QString::fromStdString(hub.addNetwork("net-A"));
    hub.joinNetworks({"net-A"}, "");
    ASSERT_TRUE(showHub());
    ASSERT_TRUE(settleUntil([&] {
        const QQuickItem* myNetworks = named(QString::fromLatin1(kMyNetworks));
        return myNetworks && myNetworks->isVisible();
    }));
    GetParam().refuse(hub);
    for (const char* stop : {kMenu, kMinimise, kClose, kHelp, kCell0}) {
        tab();
        ASSERT_TRUE(reaches(stop));
    }
    const QString wrongCode = rightCode.front() == QLatin1Char('A') ? QStringLiteral("BBBBBBBB") : QStringLiteral("AAAAAAAA");
    typeText(wrongCode);
    ASSERT_TRUE(settleUntil([&] { return logic->chatStatus() == GetParam().status; }));
    ASSERT_TRUE(reaches("hub-access-code-cell-7")) << "the last cell takes the keyboard";
    bench.grab(QStringLiteral("hub-refused-") + QString::fromLatin1(GetParam().name));
    tab();
    ASSERT_TRUE(reaches(kMyNetworks));
    backtab();
    ASSERT_TRUE(reaches("hub-access-code-cell-7")) << "the cells' stop gives it back to the last cell";

    for (int step = 0; step < HubAccessCodePanelLogic::kCellCount; ++step) {
        press(Qt::Key_Backspace);
        ASSERT_TRUE(reaches(qPrintable(QStringLiteral("hub-access-code-cell-%1").arg(std::max(0, 6 - step)))))
            << "Backspace " << step + 1;
    }
    EXPECT_EQ(texts(), QStringList(HubAccessCodePanelLogic::kCellCount, QString()));
    EXPECT_EQ(logic->chatStatus(), ChatCodeStatus::normal);
    hub.services.standin.unscript(kAccessPath);
    const std::size_t sent = hub.services.standin.requestsTo(kAccessPath).size();
    typeText(rightCode.toLower());
    ASSERT_TRUE(settleUntil([&] { return hub.services.standin.requestsTo(kAccessPath).size() == sent + 1; }));
    EXPECT_NE(hub.services.standin.requestsTo(kAccessPath).back().body.indexOf(rightCode.toLatin1()), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StartPageRefusalTest,
    ::testing::Values(RefusalCase{"VerificationFailed", [](HubBench&) {}, ChatCodeStatus::failed},
                      RefusalCase{"NetworkError",
                                  [](HubBench& hub) {
                                      hub.network.answers = {
                                          NetworkSessionResult{.phase = NetworkSessionPhase::failed,
                                                               .failureReason = NetworkFailureReason::deviceOffline,
                                                               .message = "no network"}};
                                  },
                                  ChatCodeStatus::networkError},
                      RefusalCase{"ServiceUnavailable",
                                  [](HubBench& hub) {
                                      hub.services.standin.script(CodePageKeysTest::kAccessPath,
                                                                  ScriptedReply{.rawBody = QByteArray("<html>")});
                                  },
                                  ChatCodeStatus::serviceUnavailable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
