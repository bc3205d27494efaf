// Pull-to-refresh: the boundary rules, the classic header, and the control that shows a
// page's own loading as the indicator, checked offscreen on the fake clock with stepped
// animations and kept grabs.
#include "app/widgets/after_next_frame.h"
#include "app/widgets/refresh_scroll_physics.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lumvale {
namespace {

// ---- The boundary rules -------------------------------------------------------------

struct BoundaryCase {
    std::string name;
    bool allowed;     // what the control's predicate answers
    double maxOver;   // the header's limit
    // The position before the move. 0 is the top of the list and negative values lie above it.
    double pixels;
    // The position the move asks for.
    double value;
    // The part of the move that is taken away, so the list ends at `value` - `refused`. For -100
    // to -150 with a limit of 120 that is -150 + 30 = -120.
    double refused;
};

class RefreshBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(RefreshBoundaryTest, RefusesThePartOfAMovePastTheTopThatTheRulesForbid) {
    const BoundaryCase& row = GetParam();
    // Declared first, so that the engine outlives the function value handed to the physics below.
    QJSEngine js;
    RefreshHeaderPhysics header;
    header.setMaxOverOffset(row.maxOver);
    TopStartRefreshPhysics topStart;
    // The two rules are chained: what the top rule does not refuse itself is left to the header's
    // limit.
    topStart.setParentPhysics(&header);
    // The predicate is a real JS function, as QML would pass it; the outer parentheses make the
    // text evaluate to the function.
    topStart.setAllowHeaderOverscroll(js.evaluate(row.allowed ? "(() => true)" : "(() => false)"));
    EXPECT_DOUBLE_EQ(topStart.applyBoundaryConditions(row.pixels, 0, row.value), row.refused);
}

// With no limit the header refuses nothing, as in the row from 0 to -500.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// A list already out of bounds is not pulled back; only further movement outwards is refused. With
// a limit of 120, -130 to -140 refuses all of -10, while -130 to -125 refuses nothing. When
// overscroll is not allowed, 50 to -20 stops at 0 and refuses -20.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefreshBoundaryTest,
    ::testing::Values(
        BoundaryCase{"AllowedAndUnboundedMovesFreely", true, kUnbounded, 0, -500, 0},
        BoundaryCase{"AllowedStopsAtTheHeadersLimit", true, 120, -100, -150, -30},
        BoundaryCase{"AllowedPastTheLimitGoesNoFurther", true, 120, -130, -140, -10},
        BoundaryCase{"AllowedMovesBackFromPastTheLimit", true, 120, -130, -125, 0},
        BoundaryCase{"RefusedFromTheTopStaysAtTheTop", false, 120, 0, -30, -30},
        BoundaryCase{"RefusedFromLowerStopsAtTheTop", false, 120, 50, -20, -20},
        BoundaryCase{"RefusedAboveTheTopMayComeBackDown", false, 120, -40, -30, 0},
        BoundaryCase{"RefusedAboveTheTopGoesNoFurtherUp", false, 120, -40, -50, -10},
        BoundaryCase{"RefusedLeavesMovesBelowTheTopToTheHeader", false, 120, 10, 5, 0}),
    [](const auto& info) { return info.param.name; });

// ---- After the next frame -----------------------------------------------------------

TEST(AfterNextFrameTest, WaitsForAFrameOfAnExposedWindowAndElseForTheNextTurn) {
    // The window is not shown yet, so the first task runs without any frame to wait for.
    QQuickWindow window;
    window.resize(100, 100);
    bool hiddenRan = false;
    runAfterNextFrame(&window, [&] { hiddenRan = true; });
    EXPECT_FALSE(hiddenRan) << "never inline";
    EXPECT_TRUE(test::runUntil([&] { return hiddenRan; })) << "a hidden window draws no frame: the next turn runs it";

    window.show();
    // The second part needs a window that really draws; until it is exposed the task would take
    // the path of a hidden one.
    ASSERT_TRUE(test::runUntil([&] { return window.isExposed(); }));
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    // -1 means the task has not run. The task stores how many frames were swapped by then, so a
    // value of 0 would show that it ran too early.
    int ranAfterFrames = -1;
    runAfterNextFrame(&window, [&] { ranAfterFrames = swapped; });
    EXPECT_TRUE(test::runUntil([&] { return ranAfterFrames >= 0; }));
    EXPECT_GE(ranAfterFrames, 1) << "it asked for a frame and ran after it";

    // A window hidden before its frame still runs the task.
    bool ranAfterHide = false;
    // The window is hidden in the same turn, so the frame the task waits for may never come.
    runAfterNextFrame(&window, [&] { ranAfterHide = true; });
    window.hide();
    EXPECT_TRUE(test::runUntil([&] { return ranAfterHide; }));
}

// ---- The control on a page ------------------------------------------------------------

// A page whose list of 40 rows sits in the control; `loading`, `token`, `failNext` and
// `holdReload` drive it, `refreshes` counts the reloads it was asked for. `pinned` adds a 40 px
// pinned header. Removing it is `shown = false`.
QByteArray refreshPage(bool pinned) {
    // The reload action has three outcomes. `failNext` is looked at first and clears itself, so
    // one reload is rejected; `holdReload` returns a promise that stays open until finishReload;
    // otherwise undefined means done at once. The Loader lets a test destroy the control while the
    // page lives on.
    QByteArray page = R"(Item {
        objectName: "page"
        property bool loading: false
        property int token: 0
        property int refreshes: 0
        property bool failNext: false
        property bool shown: true
        // While set, a reload runs until finishReload.
        property bool holdReload: false
        property var pendingReload: null
        function finishReload() { pendingReload() }
        Loader {
            anchors.fill: parent
            active: parent.shown
            sourceComponent: ActivePullToRefresh {
                objectName: "control"
                refreshing: page.loading
                autoRefreshToken: page.token
                scrollController: list
                refreshAction: () => {
                    ++page.refreshes
                    if (page.failNext) { page.failNext = false; return Promise.reject(new Error("offline")) }
                    if (page.holdReload) return new Promise(resolve => page.pendingReload = resolve)
                    return undefined
                }
                PINNED
                child: ListView {
                    id: list
                    objectName: "list"
                    model: 40
                    delegate: Rectangle { width: 400; height: 40; color: index % 2 ? "#ffe0e0e0" : "#ffffffff" }
                }
            }
        }
        id: page
    })";
    // PINNED is a placeholder line in the QML; without a pinned header it is replaced by nothing,
    // so the property stays unset.
    page.replace("PINNED", pinned ? R"(pinnedHeader: Rectangle { objectName: "pinned"; height: 40; color: "#ff5271ec" })"
                                  : "");
    return page;
}

// Time, frames and input move only when a test says so. Changes of state often take effect after
// the next frame, so most steps end in frame() before anything is read. The page takes the inputs,
// the control and its inner view show the result.
class ActivePullToRefreshTest : public ShellScreenTest {
protected:
    void loadPage(bool pinned = false) {
        ASSERT_TRUE(loadShell(refreshPage(pinned)));
        page = bench.item(QStringLiteral("page"));
        ASSERT_TRUE(page);
        control = bench.item(QStringLiteral("control"));
        list = bench.item(QStringLiteral("list"));
        ASSERT_TRUE(control && list);
        // Lets whatever the control put off until after its first frame run before a test starts.
        frame();
    }
    // Renders one frame and lets what waited for it run.
    void frame() {
        // Uses the same mechanism the control waits with, so work it queued earlier for this frame
        // has had its turn.
        bool done = false;
        runAfterNextFrame(&bench.window(), [&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; }));
    }
    // Moves the clock and the animations on, rendering a frame after each step.
    void advanceFrames(int ms, int step = 50) {
        for (int left = ms; left > 0; left -= step) {
            // The last step is cut to what is left, so the clock moves by exactly `ms`; 250 gives
            // five steps of 50, and 120 gives 50, 50 and 20.
            advance(std::min(step, left));
            frame();
        }
    }
    QString mode() const { return bench.item(QStringLiteral("pullRefreshView"))->property("mode").toString(); }
    QString headerResult() const { return bench.item(QStringLiteral("refreshHeader"))->property("result").toString(); }
    // Negative while the indicator is open: -70 here goes with an `overOffset` of 70.
    double contentY() const { return list->property("contentY").toDouble(); }
    double overOffset() const { return bench.item(QStringLiteral("pullRefreshView"))->property("overOffset").toDouble(); }
    int refreshes() const { return page->property("refreshes").toInt(); }
    // Reads from the control, while set() writes to the page around it; the names of the two are
    // not interchangeable.
    bool flag(const char* name) const { return control->property(name).toBool(); }
    void set(const char* name, const QVariant& value) { page->setProperty(name, value); }

    // Presses at `from` and moves the pointer `dy` down in 10 px steps; releases when asked.
    void drag(QPoint from, int dy, bool release = true) {
        QTest::mousePress(&bench.window(), Qt::LeftButton, {}, from);
        // One move for each full 10 px, so 300 gives 30 moves over 480 ms. The last move lands
        // exactly on `dy`. A distance below 10 gives no moves, only a press and a release.
        const int steps = std::abs(dy) / 10;
        for (int i = 1; i <= steps; ++i) {
            advance(16);
            QTest::mouseMove(&bench.window(), from + QPoint(0, dy * i / steps));
        }
        // Without a release the button stays down, and the caller must release it before the next
        // drag.
        if (release) QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, from + QPoint(0, dy));
        frame();
    }
    // Pulls from the top far enough to arm the header and lets the refresh start.
    void pullToRefresh() {
        drag({200, 100}, 300);
        // Gives the list time to fall back from the pulled distance to the trigger distance, where
        // the refresh begins.
        advanceFrames(500);
    }

    QQuickItem* page = nullptr;
    QQuickItem* control = nullptr;
    QQuickItem* list = nullptr;
};

TEST_F(ActivePullToRefreshTest, LoadingAtTheTopRevealsTheIndicatorForAtLeast400Ms) {
    loadPage();
    set("loading", true);
    frame();
    // The minimum of 400 ms is counted from the end of this reveal, not from the moment loading
    // was set.
    advanceFrames(250);  // the reveal's animation
    EXPECT_EQ(mode(), QStringLiteral("processing")) << "opened without a pull";
    EXPECT_EQ(refreshes(), 1) << "the page was still loading: its reload was asked for";

    // Loading ends at once: the indicator stays until 400 ms after the refresh began.
    set("loading", false);
    frame();
    advanceFrames(350);
    // 70 is the header's trigger distance, to which a reveal opens.
    EXPECT_NEAR(overOffset(), 70, 0.5) << "held at the trigger distance";
    bench.grab(QStringLiteral("revealed"));
    // 350 + 49 = 399 ms since the refresh began, so it still has to be running; the single
    // millisecond that follows completes the 400.
    advance(49);
    frame();
    EXPECT_EQ(mode(), QStringLiteral("processing"));
    advance(1);
    frame();
    EXPECT_EQ(mode(), QStringLiteral("processed"));
    EXPECT_EQ(headerResult(), QStringLiteral("success"));
    EXPECT_FALSE(flag("inProgress"));
}

TEST_F(ActivePullToRefreshTest, AnAutomaticRefreshClosesOnlyAfterLoadingEnds) {
    loadPage();
    set("loading", true);
    frame();
    // Far beyond the 400 ms minimum, so loading is the only thing that can still hold the
    // indicator open.
    advanceFrames(2000);
    EXPECT_EQ(mode(), QStringLiteral("processing")) << "still loading after 2 s";
    set("loading", false);
    frame();
    // One frame is enough here, because the minimum time has long passed when loading ends.
    EXPECT_EQ(mode(), QStringLiteral("processed"));
    EXPECT_EQ(headerResult(), QStringLiteral("success"));
}

TEST_F(ActivePullToRefreshTest, LoadingWhileScrolledDownShowsNothing) {
    loadPage();
    // The position is set and drawn before loading starts, so the control sees a list that is away
    // from its top.
    list->setProperty("contentY", 200);
    frame();
    set("loading", true);
    advanceFrames(1000);
    EXPECT_EQ(mode(), QStringLiteral("inactive"));
    EXPECT_FALSE(flag("revealing"));
    // Together with `revealing` this shows that nothing was started, rather than started and
    // already finished.
    EXPECT_FALSE(flag("autoDone"));
    EXPECT_EQ(refreshes(), 0);
    EXPECT_EQ(contentY(), 200);
}

TEST_F(ActivePullToRefreshTest, APullRefreshesOnceAndAPullDuringItStartsNothing) {
    loadPage();
    set("holdReload", true);
    pullToRefresh();
    EXPECT_EQ(mode(), QStringLiteral("processing"));
    EXPECT_EQ(refreshes(), 1);
    bench.grab(QStringLiteral("pulled"));
    // The held reload is still open, so this pull comes while the first refresh runs.
    pullToRefresh();
    EXPECT_EQ(refreshes(), 1) << "no second refresh while one runs";
    EXPECT_TRUE(flag("inProgress"));
    // Resolves the promise the reload returned, which is the only way this refresh can end.
    QMetaObject::invokeMethod(page, "finishReload");
    // The promise's result arrives over later turns and frames, so frames are rendered until the
    // mode changes.
    ASSERT_TRUE(test::runUntil([&] { frame(); return mode() == QStringLiteral("processed"); }));
    EXPECT_EQ(headerResult(), QStringLiteral("success"));
}

TEST_F(ActivePullToRefreshTest, WithAPinnedHeaderOnlyAPullFromTheTopOpensItAndAtMost120) {
    loadPage(/*pinned=*/true);
    // At rest nothing of the indicator shows over the pinned header.
    EXPECT_FALSE(bench.item(QStringLiteral("refreshHeaderContent"))->isVisible());
    // Begun lower: the list scrolls up to its top and stops there.
    list->setProperty("contentY", 60);
    frame();
    // Only 60 px are needed to reach the top, so the rest of the 200 px pull would open the
    // indicator if the rule allowed it.
    drag({200, 200}, 200, /*release=*/false);
    EXPECT_FALSE(flag("pullStartedAtTop"));
    EXPECT_EQ(contentY(), 0) << "stopped at the top";
    EXPECT_EQ(mode(), QStringLiteral("inactive"));
    // The drag was left pressed to check the held state; this is its end point, 200 + 200.
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, {200, 400});
    advanceFrames(500);

    // Begun at the top: it opens, never more than 120 past the top.
    drag({200, 100}, 450, /*release=*/false);
    EXPECT_TRUE(flag("pullStartedAtTop"));
    EXPECT_EQ(mode(), QStringLiteral("armed"));
    EXPECT_EQ(overOffset(), 120);
    // Taken while the button is still held, since a release lets the indicator fall back. The
    // pinned header is 40 high and starts at 120, so the sample at y = 140 is its middle.
    const QImage grab = bench.grab(QStringLiteral("pinned_open"));
    // The pinned header was pushed down by the open indicator.
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, {200, 120 + 20}, 0xFF5271EC));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, {200, 550});
    advanceFrames(500);
    // One refresh in all: the pull begun lower down added none.
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(ActivePullToRefreshTest, PressesAreCountedUntilReleasedAndAWheelTurnClearsThePullAtTheTop) {
    loadPage(/*pinned=*/true);
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, {200, 100});
    EXPECT_TRUE(flag("pullStartedAtTop"));
    // The count must return to 0 after each press, whichever part of the control was pressed.
    EXPECT_EQ(control->property("pressedPointers").toInt(), 1);
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, {200, 100});
    EXPECT_EQ(control->property("pressedPointers").toInt(), 0);
    // A press on the pinned header, which takes no presses, is counted and released too.
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, {200, 20});
    // y = 20 is the middle of the 40 px pinned header, above the list.
    EXPECT_EQ(control->property("pressedPointers").toInt(), 1);
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, {200, 20});
    EXPECT_EQ(control->property("pressedPointers").toInt(), 0);
    // An angle delta of 120 is one notch of a usual wheel, here turned towards the top. The event
    // is sent straight to the window and has no scroll phase, as from a plain mouse.
    QWheelEvent wheel({200, 100}, {200, 100}, {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bench.window(), &wheel);
    EXPECT_FALSE(flag("pullStartedAtTop"));
    advanceFrames(500);
    EXPECT_EQ(mode(), QStringLiteral("inactive")) << "the wheel alone never opens it";
}

TEST_F(ActivePullToRefreshTest, ARaisedTokenRevealsOnceAndSucceedsWithoutAReload) {
    loadPage();
    set("token", 1);
    frame();
    // The same reveal as for loading: 250 ms to open, then 350 + 50 = 400 ms shown.
    advanceFrames(250);
    EXPECT_EQ(mode(), QStringLiteral("processing"));
    advanceFrames(350);
    EXPECT_EQ(mode(), QStringLiteral("processing")) << "shown at least 400 ms";
    advanceFrames(50);
    EXPECT_EQ(mode(), QStringLiteral("processed"));
    EXPECT_EQ(headerResult(), QStringLiteral("success"));
    EXPECT_EQ(refreshes(), 0) << "not loading: the page is not asked to reload";
    // Long enough for the result to be shown and the list to close. A token that still counted as
    // new would open the indicator again in this time.
    advanceFrames(3000);
    EXPECT_EQ(mode(), QStringLiteral("inactive")) << "once";
    EXPECT_EQ(contentY(), 0);
}

TEST_F(ActivePullToRefreshTest, AFailedReloadShowsTheFailureAndTheNextPullWorks) {
    loadPage();
    set("failNext", true);
    pullToRefresh();
    EXPECT_EQ(mode(), QStringLiteral("processed"));
    // The rejected promise becomes the header's result, while the mode runs on just as after a
    // success.
    EXPECT_EQ(headerResult(), QStringLiteral("fail"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("refreshHeaderText"), {QString()})) << "the failure shows its icon alone";
    EXPECT_TRUE(bench.item(QStringLiteral("refreshHeaderOutcome"))->isVisible());
    bench.grab(QStringLiteral("failed"));
    // The failed refresh has to finish closing first, or the next pull would fall into a refresh
    // still in progress.
    advanceFrames(2000);
    EXPECT_FALSE(flag("inProgress"));
    pullToRefresh();
    // The failed reload counts too, because the page raises the counter before it rejects.
    EXPECT_EQ(refreshes(), 2);
    EXPECT_EQ(headerResult(), QStringLiteral("success"));
}

TEST_F(ActivePullToRefreshTest, AHalfOpenIndicatorScrollsBack1500MsAfterTheFinishIn200Ms) {
    loadPage();
    drag({200, 100}, 300);
    // The refresh starts and, the page not loading, finishes on a following frame.
    ASSERT_TRUE(test::runUntil([&] { frame(); return mode() == QStringLiteral("processed"); }));
    // The header shows its result for 1000 ms and the mode then becomes "done", but the list
    // itself stays open.
    advanceFrames(1000);
    EXPECT_EQ(mode(), QStringLiteral("done"));
    EXPECT_NEAR(contentY(), -70, 0.5) << "left open";
    // 1000 + 450 = 1450 ms after the finish, still 50 short of the moment the list starts back.
    advanceFrames(450);
    EXPECT_NEAR(contentY(), -70, 0.5);
    advanceFrames(50);  // 1.5 s after the finish
    // Half of the 200 ms scroll, so the position must lie between open and closed.
    advanceFrames(100);
    EXPECT_GT(contentY(), -70) << "on its way";
    EXPECT_LT(contentY(), 0);
    advanceFrames(100);
    EXPECT_EQ(contentY(), 0);
    EXPECT_EQ(mode(), QStringLiteral("inactive"));
}

TEST_F(ActivePullToRefreshTest, RemovalDuringARefreshCancelsAllThreeTimers) {
    loadPage();
    // Counted on the loaded page before any refresh, as the shell may keep timers of its own; the
    // comparison is with this number and not with 0.
    const std::size_t idle = clock.pendingTimers();
    set("token", 1);
    frame();
    advanceFrames(300);
    ASSERT_TRUE(flag("inProgress"));
    // Shows that the refresh did add timers, without which the equality after the removal would
    // prove nothing.
    EXPECT_GT(clock.pendingTimers(), idle);
    set("shown", false);
    frame();
    // Looked up again by name, because the Loader has destroyed the control. The fixture's
    // `control` and `list` pointers must not be used from here on.
    EXPECT_FALSE(bench.item(QStringLiteral("control")));
    EXPECT_EQ(clock.pendingTimers(), idle);
    // Runs past the time of every delay in a refresh, so a callback left behind would fire now, on
    // an item that is gone.
    advanceFrames(3000);
}

// ---- The classic header -----------------------------------------------------------------

class ClassicRefreshHeaderTest : public ShellScreenTest {};

TEST_F(ClassicRefreshHeaderTest, ShowsEachModesTextAndTheLastRefreshAsHourAndTwoDigitMinutes) {
    ASSERT_TRUE(loadShell(R"(Item {
        ClassicRefreshHeader {
            objectName: "header"; width: 400; offset: 70
            lastRefreshTime: new Date(2026, 11, 15, 9, 5)
        }
    })"));
    QQuickItem* header = bench.item(QStringLiteral("header"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->property("triggerOffset").toDouble(), 70);
    EXPECT_EQ(header->property("processedDuration").toInt(), 1000);
    // The hour is not padded but the minutes are: 9 and 5 give "9:05".
    EXPECT_TRUE(bench.hasText(QStringLiteral("refreshHeaderMessage"),
                              {QStringLiteral("Last updated at 9:05"), 12, QFont::Normal, 0xA614171C}));
    EXPECT_EQ(bench.item(QStringLiteral("refreshHeaderIcon"))->size(), QSizeF(24, 24));
    // A result matters only in the mode "processed", so the other rows carry "none". "ready" and
    // "processing" share one text, and a failure has none.
    const struct {
        const char* mode;
        const char* result;
        QString text;
    } rows[] = {
        {"drag", "none", QStringLiteral("Pull to refresh")},
        {"armed", "none", QStringLiteral("Release to refresh")},
        {"ready", "none", QStringLiteral("Refreshing...")},
        {"processing", "none", QStringLiteral("Refreshing...")},
        {"processed", "success", QStringLiteral("Refresh successful")},
        {"processed", "fail", QString()},
    };
    // One header goes through all rows in turn, so each text must replace the one before it,
    // including the change from a text to an empty one.
    for (const auto& row : rows) {
        header->setProperty("mode", QString::fromLatin1(row.mode));
        header->setProperty("result", QString::fromLatin1(row.result));
        EXPECT_TRUE(bench.hasText(QStringLiteral("refreshHeaderText"), {row.text, 16, QFont::Medium, 0xE614171C}))
            << row.mode << " " << row.result;
        bench.grab(QStringLiteral("%1_%2").arg(QLatin1String(row.mode), QLatin1String(row.result)));
    }
}

}  // namespace
}  // namespace lumvale
