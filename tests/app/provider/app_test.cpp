// The application object with a fake tray, a recording window plug-in, a recording
// clipboard check and a hub controller fake on the real navigator; the exit's limit on
// the fake clock.
#include "app/provider/app.h"

#include "app/pages/connection/hub/hub_app_lifecycle.h"
#include "app/provider/translation_library_port.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/run_loop.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumvale {
namespace {

// A tray whose icon set-up a test may hold back or fail; it records its menu.
class FakeTray final : public engine::TrayPlugin {
public:
    // Ends in one of two ways: with failIcon set, the future already carries a runtime_error;
    // otherwise it is iconSet's future, so the tray set-up stays pending until a test completes
    // iconSet.
    base::Future<void> setIcon(std::string path) override {
        iconPath = path;
        if (failIcon) return base::Future<void>::error(std::make_exception_ptr(std::runtime_error("no tray")));
        return iconSet.future();
    }
    base::Future<void> setToolTip(std::string text) override {
        toolTip = text;
        return done();
    }
    // Ids go by position, separators included: the three entries Open, separator, Exit get 10, 11
    // and 12. The click tests rely on this numbering.
    base::Future<std::vector<int>> setContextMenu(std::vector<MenuItem> items) override {
        menu = items;
        std::vector<int> ids;
        for (std::size_t i = 0; i < items.size(); ++i) ids.push_back(int(10 + i));
        return base::Future<std::vector<int>>::value(ids);
    }
    void popUpContextMenu() override { ++popUps; }
    base::Future<void> destroy() override {
        ++destroyed;
        return done();
    }
    void setListener(engine::TrayListener* value) override { listener = value; }

    // An empty coroutine gives a future that ends without an error; the other fakes and the
    // fixture's hooks use it wherever a step has nothing to wait for.
    static base::Future<void> done() { co_return; }

    base::Completer<void> iconSet;
    bool failIcon = false;
    std::string iconPath;
    std::string toolTip;
    std::vector<MenuItem> menu;
    int popUps = 0;
    int destroyed = 0;
    engine::TrayListener* listener = nullptr;
};

// The hub route's controller as the application object sees it.
class FakeHub final : public QObject, public HubAppLifecycle {
public:
    void onAppEnteredBackground() override { ++background; }
    void onAppBecameForeground() override { ++foreground; }
    PageStatus pageStatus() const override { return PageStatus::inputCode; }
    int background = 0;
    int foreground = 0;
};

// The application object owns the check it makes, so the route names go into a vector of the
// fixture, where a test can still read them. That vector must outlive the check.
class RecordingClipboardCheck final : public ClipboardAccessCodeCheck {
public:
    explicit RecordingClipboardCheck(std::vector<std::string>& checks) : _checks(checks) {}
    base::Future<void> check(std::string routeName) override {
        _checks.push_back(routeName);
        return FakeTray::done();
    }

private:
    std::vector<std::string>& _checks;
};

// The source gives the same answers throughout, so no state change starts here; the lifecycle
// tests hand each state to didChangeAppLifecycleState themselves.
struct FixedSource final : LifecycleSource {
    bool active() const override { return true; }
    bool windowShown() const override { return true; }
};

// FakeTray's ids for the first and third menu entries, 10 + 0 and 10 + 2. A change to the menu's
// order or length has to be followed here.
constexpr int kOpenId = 10;
constexpr int kExitId = 12;

class AppTest : public ::testing::Test {
protected:
    // Completed up front, so that by default the icon step holds nothing up. A test that wants the
    // set-up pending puts a fresh completer in place before build().
    AppTest() { tray.iconSet.complete(); }

    // Builds the application object over the fakes. Its hooks only append to events, frames,
    // checks or exitCodes, so one vector shows the order of calls across different services. Set
    // failIcon or replace iconSet before calling this, as the tray set-up may begin at once.
    void build() {
        app = std::make_unique<App>(App::Services{
            .window = &window,
            .windowManager = &windowPlugin,
            .tray = &tray,
            .trayIconPath = QStringLiteral("/assets/asset/tray_icon/tray_icon.ico"),
            .lifecycle = lifecycle,
            .navigator = navigator,
            .texts = texts,
            .language = language,
            .appSetting = appSetting,
            .exit = exit,
            .clock = clock,
            .foregroundNetworkHint = [this] { events.push_back("foregroundHint"); },
            .removeByWebNotEvent =
                [this] {
                    events.push_back("removeByWebNotEvent");
                    return FakeTray::done();
                },
            .refreshConnectivity = [this] { events.push_back("refreshConnectivity"); },
            .routeChanged = [this](const std::string& route) { events.push_back("route " + route); },
            .stopVpn =
                [this] {
                    events.push_back("stopVpn");
                    // stopHangs is read when the stop is asked for, not when the hook is made, so
                    // a test may set it before or after build().
                    return stopHangs ? hangingStop.future() : FakeTray::done();
                },
            .flushLog =
                [this] {
                    events.push_back("flushLog");
                    return FakeTray::done();
                },
            .disposeLog =
                [this] {
                    events.push_back("disposeLog");
                    return FakeTray::done();
                },
            .afterNextFrame = [this](std::function<void()> task) { frames.push_back(std::move(task)); },
            .endProcess = [this](int code) { exitCodes.push_back(code); },
            .makeClipboardCheck =
                [this](ClipboardAccessCodeHooks) { return std::make_unique<RecordingClipboardCheck>(checks); },
        });
    }

    // Waits for the tray set-up to end, then drops its window calls, such as preventClose, so that
    // a test sees only what its own action caused. The events are not cleared.
    void buildReady() {
        build();
        ASSERT_TRUE(test::runUntil([&] { return app->trayReady(); }));
        windowPlugin.calls.clear();
    }

    // Draws a frame: what waited for it runs.
    void drawFrame() {
        // The tasks are moved out before they run: a task that asks for another frame then adds to
        // the emptied list and waits for the next drawFrame(), and the loop never walks a vector
        // that is growing.
        auto due = std::move(frames);
        frames.clear();
        for (auto& task : due) task();
    }

    // Puts a hub on top of the stack. The route takes ownership of the controller, so the raw
    // pointer is taken before the move and holds only as long as the navigator keeps that route.
    FakeHub* openHub() {
        auto hub = std::make_unique<FakeHub>();
        FakeHub* raw = hub.get();
        navigator.push(NewRoute{.name = QStringLiteral("/homePage"), .controller = std::move(hub),
                                .registration = QStringLiteral("StartLogic")});
        return raw;
    }

    int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }

    logan_test::LoganCapture log;
    base::FakeClock clock;
    QQuickWindow window;
    test::RecordingWindowPlugin windowPlugin;
    FakeTray tray;
    // Members are built in the order they are declared, so each one here must come after what its
    // initialiser uses: source before lifecycle, language before texts, texts before textPort,
    // textPort before appSetting.
    FixedSource source;
    AppLifecycle lifecycle{source};
    AppNavigator navigator;
    CurrentLanguage language;
    TranslationLibrary texts{language};
    TranslationLibraryPort textPort{texts};
    AppSettingController appSetting{textPort, nullptr};
    DesktopExitCoordinator exit{clock};
    base::Completer<void> hangingStop;
    bool stopHangs = false;
    std::vector<std::string> events;
    std::vector<std::string> checks;
    std::vector<std::function<void()>> frames;
    std::vector<int> exitCodes;
    // Declared last so that it is destroyed first, while the window, the navigator and the vectors
    // its hooks write to still exist.
    std::unique_ptr<App> app;
};

// Uses build() and not buildReady(), which would clear the preventClose call checked here.
TEST_F(AppTest, TheTraySetUpRefusesClosingAndBuildsTheEnglishMenu) {
    build();
    ASSERT_TRUE(test::runUntil([&] { return app->trayReady(); }));
    EXPECT_EQ(windowPlugin.calls, std::vector<std::string>{"preventClose"});
    EXPECT_EQ(tray.iconPath, "/assets/asset/tray_icon/tray_icon.ico");
    EXPECT_EQ(tray.toolTip, "Lumvale");
    ASSERT_EQ(tray.menu.size(), 3u);
    EXPECT_EQ(tray.menu[0].label, "Open");
    EXPECT_TRUE(tray.menu[1].separator);
    EXPECT_EQ(tray.menu[2].label, "Exit");
    EXPECT_EQ(tray.listener, app.get());
}

TEST_F(AppTest, CloseHidesTheWindowToTheTrayAndTellsTheHub) {
    buildReady();
    FakeHub* hub = openHub();
    windowPlugin.close();
    // The hiding runs asynchronously after the close, so the loop turns until skipTaskbar, the
    // last expected call, has been recorded.
    ASSERT_TRUE(test::runUntil([&] { return !windowPlugin.calls.empty() && windowPlugin.calls.back() == "skipTaskbar"; }));
    EXPECT_EQ(windowPlugin.calls, (std::vector<std::string>{"close", "hide", "skipTaskbar"}));
    EXPECT_EQ(hub->background, 1);
    EXPECT_TRUE(exitCodes.empty()) << "the process runs on";
}

TEST_F(AppTest, ACloseDuringTheTraySetUpActsWhenItEnds) {
    // The constructor has already completed the old completer; a new one keeps setIcon pending, so
    // the close arrives in the middle of the set-up.
    tray.iconSet = base::Completer<void>();
    build();
    windowPlugin.calls.clear();
    windowPlugin.close();
    EXPECT_EQ(windowPlugin.calls, std::vector<std::string>{"close"}) << "waits for the set-up";
    tray.iconSet.complete();
    ASSERT_TRUE(test::runUntil([&] { return windowPlugin.calls.size() == 3; }));
    EXPECT_EQ(windowPlugin.calls, (std::vector<std::string>{"close", "hide", "skipTaskbar"}));
}

TEST_F(AppTest, AfterAFailedTraySetUpCloseLeavesTheWindow) {
    tray.failIcon = true;
    build();
    // The initialization future ends even though the icon failed, so the failure shows only in
    // trayReady() and in the log.
    ASSERT_TRUE(test::runUntilComplete(app->desktopInitialization()));
    EXPECT_FALSE(app->trayReady());
    windowPlugin.calls.clear();
    ASSERT_TRUE(test::runUntilComplete(app->onWindowClose()));
    EXPECT_TRUE(windowPlugin.calls.empty()) << "the window stays";
    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& line) {
                                // rfind with position 0 matches only at the start of the line, so
                                // the error type that follows the prefix is left open.
                                return line.rfind("desktop tray initialization failed errorType=", 0) == 0;
                            }),
              1);
}

// The two ways back from the tray.
struct ShowCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to. It takes the
    // listener interface, so each case enters the way a tray would.
    void (*act)(engine::TrayListener&);
};

class AppShowTest : public AppTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(AppShowTest, ShowsAndFocusesTheWindowTellsTheHubAndSchedulesACheck) {
    buildReady();
    FakeHub* hub = openHub();
    // Opening /homePage schedules a check of its own. It is run and cleared here, so the check
    // counted at the end can come only from showing the window.
    drawFrame();
    checks.clear();
    GetParam().act(*app);
    ASSERT_TRUE(test::runUntil([&] { return windowPlugin.calls.size() == 3; }));
    EXPECT_EQ(windowPlugin.calls, (std::vector<std::string>{"taskbar", "show", "focus"}));
    EXPECT_EQ(count("foregroundHint"), 1);
    EXPECT_EQ(hub->foreground, 1);
    drawFrame();
    EXPECT_EQ(checks, std::vector<std::string>{"/homePage"});
}

INSTANTIATE_TEST_SUITE_P(
    Tray, AppShowTest,
    ::testing::Values(ShowCase{"OpenEntry", [](engine::TrayListener& app) { app.onTrayMenuItemClick(kOpenId); }},
                      ShowCase{"LeftClick", [](engine::TrayListener& app) { app.onTrayIconMouseDown(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, ARightClickOpensTheMenuAndAnUnknownEntryDoesNothing) {
    buildReady();
    app->onTrayIconRightMouseDown();
    EXPECT_EQ(tray.popUps, 1);
    app->onTrayMenuItemClick(11);  // the separator
    app->onTrayMenuItemClick(99);
    EXPECT_TRUE(windowPlugin.calls.empty());
    // buildReady() leaves the events alone, so this also shows that the tray set-up itself called
    // none of the hooks that record one.
    EXPECT_TRUE(events.empty());
}

TEST_F(AppTest, ExitTwiceRunsOneExit) {
    buildReady();
    app->onTrayMenuItemClick(kExitId);
    // The loop does not turn between the two clicks, so the second comes before any wait of the
    // first exit can end.
    app->onTrayMenuItemClick(kExitId);
    ASSERT_TRUE(test::runUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(count("stopVpn"), 1);
    EXPECT_EQ(tray.destroyed, 1);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(windowPlugin.calls, std::vector<std::string>{"allowClose"});
}

TEST_F(AppTest, AHangingStopStillEndsWithZeroAfterTheTrayAndTheLog) {
    stopHangs = true;
    buildReady();
    app->onTrayMenuItemClick(kExitId);
    // The clock stands still until the stop has been asked for; only then does the next line
    // advance it, so the time that passes counts against the stop.
    ASSERT_TRUE(test::runUntil([&] { return count("stopVpn") == 1; }));
    EXPECT_TRUE(test::runUntilAdvancing(clock, [&] { return !exitCodes.empty(); }));
    EXPECT_GE(clock.elapsed(), DesktopExitCoordinator::kStopLimit);
    EXPECT_EQ(tray.destroyed, 1);
    EXPECT_EQ(events.back(), "disposeLog");
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& line) {
                                return line.rfind("desktop VPN cleanup failed errorType=", 0) == 0;
                            }),
              1);
    // Completed only after the checks, so that the exit had to end without it and nothing is left
    // waiting when the fixture goes.
    hangingStop.complete();
}

TEST_F(AppTest, TheTrayKeepsItsLabelsWhileTheLanguageFollowsTheSetting) {
    buildReady();
    ASSERT_TRUE(test::runUntilComplete(appSetting.setLanguage("zh")));
    EXPECT_EQ(language.code(), QStringLiteral("zh"));
    EXPECT_EQ(window.title(), texts.resolveAppTitle(QStringLiteral("zh")));
    // The labels are read after the language has changed to zh: the window's title follows it,
    // while the tray keeps the texts from its set-up.
    EXPECT_EQ(tray.menu[0].label, "Open");
    EXPECT_EQ(tray.toolTip, "Lumvale");
}

struct LifecycleCase {
    const char* name;
    AppLifecycleState::Value state;
    std::vector<std::string> events;
    // The number of clipboard checks run by the next frame, not at the moment of the state change.
    int checks;
};

class AppLifecycleReactionTest : public AppTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(AppLifecycleReactionTest, ReactsToTheState) {
    buildReady();
    navigator.push(NewRoute{.name = QStringLiteral("/homePage")});
    drawFrame();
    checks.clear();
    // Drops the route event from the push above, so the comparison sees only the reaction to the
    // state.
    events.clear();
    app->didChangeAppLifecycleState(GetParam().state);
    // Compared without turning the loop, so the hooks must be called, in this order, before
    // didChangeAppLifecycleState returns.
    EXPECT_EQ(events, GetParam().events);
    drawFrame();
    EXPECT_EQ(int(checks.size()), GetParam().checks);
}

INSTANTIATE_TEST_SUITE_P(
    States, AppLifecycleReactionTest,
    ::testing::Values(LifecycleCase{"Paused", AppLifecycleState::paused, {"flushLog"}, 0},
                      LifecycleCase{"Hidden", AppLifecycleState::hidden, {"flushLog"}, 0},
                      LifecycleCase{"Detached", AppLifecycleState::detached, {"flushLog"}, 0},
                      LifecycleCase{"Inactive", AppLifecycleState::inactive, {}, 0},
                      LifecycleCase{"Resumed",
                                    AppLifecycleState::resumed,
                                    {"foregroundHint", "removeByWebNotEvent", "refreshConnectivity"},
                                    1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, TheFirstRouteAfterTheSplashSchedulesOneCheck) {
    buildReady();
    navigator.push(NewRoute{.name = QStringLiteral("/splashPage")});
    drawFrame();
    EXPECT_TRUE(checks.empty());
    navigator.pushReplacement(NewRoute{.name = QStringLiteral("/homePage")});
    // A second route opens before the frame is drawn. The check still runs once and with
    // /homePage, the route that scheduled it, although /settingsPage is on top by then.
    navigator.push(NewRoute{.name = QStringLiteral("/settingsPage")});
    drawFrame();
    EXPECT_EQ(checks, std::vector<std::string>{"/homePage"});
    EXPECT_EQ(count("route /splashPage"), 1);
    EXPECT_EQ(count("route /settingsPage"), 1);
}

}  // namespace
}  // namespace lumvale
