// The log viewer offscreen over the real log in a throw-away home: each opening shows a
// copy made then, the copy's path goes to the clipboard on a double click or by keys, no
// log shows an empty list, the reading keys scroll the lines, and the line splitting
// keeps records cut mid-character. Grabs kept.
#include "app/pages/personal/log_show/log_show_logic.h"
#include "app/routes/app_router.h"
#include "app/utils/logan/logan.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/closed_log.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_clipboard.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumvale {
namespace {

struct LinesCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

class LogLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LogLines, SplitAtEveryLineEnd) { EXPECT_EQ(logLinesOf(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, LogLines,
    ::testing::Values(LinesCase{"Empty", QByteArray(), {}},
                      LinesCase{"FinalLineEnd", "a\nb\n", {"a", "b"}},
                      LinesCase{"NoFinalLineEnd", "a\nb", {"a", "b"}},
                      LinesCase{"MixedLineEnds", "a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
                      // A record cut inside a character: the rest stays readable.
                      LinesCase{"CutCharacter", "ok\n\xE4\xB8\nafter \xE4\xB8\xAD\n",
                                {"ok", QString(QChar::ReplacementCharacter), QStringLiteral("after 中")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether some line of `lines` ends with `record`.
bool holds(const QStringList& lines, const char* record) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.endsWith(QLatin1String(record)); });
}

class LogShowPageTest : public PersonalPageScreenTest {
protected:
    ~LogShowPageTest() override { clock.flush(); }

    // Opens the viewer on top and waits until it has shown its copy.
    LogShowLogic* open() {
        if (!_loaded) {
            bench.window().resize(800, 600);
            provideQmlSingleton(bench.engine(), navigator);
            provideQmlSingleton(bench.engine(), toast);
            provideQmlSingleton(bench.engine(), language);
            provideQmlSingleton(bench.engine(), viewClock);
            pushFirstPage();
        }
        router.push(QStringLiteral("/logShowPage"));
        if (!_loaded) { EXPECT_TRUE(load("import QtQuick.Controls\nItem { objectName: \"host\"; width: 800; height: 600; NavigatorView {} }")); }
        _loaded = true;
        EXPECT_TRUE(test::runUntil([&] { return navigator.top()->controller() != nullptr; }));
        auto* logic = qobject_cast<LogShowLogic*>(navigator.top()->controller());
        EXPECT_TRUE(test::runUntilComplete(logic->loading()));
        EXPECT_TRUE(test::untilPagesSettled(bench.window(), animations));
        return logic;
    }

    void doubleClickFilePath() {
        // The label of the page on top: the pages beneath are hidden.
        QQuickItem* label = test::drawnItem(bench.window().contentItem(), QStringLiteral("logShowFilePath"));
        ASSERT_TRUE(label);
        QTest::mouseDClick(&bench.window(), Qt::LeftButton, {}, centreOf(label));
    }

    void key(Qt::Key key) { QTest::keyClick(&bench.window(), key); }
    static QRectF sceneRectOf(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    QQuickItem* filePathStop() {
        return test::drawnItem(bench.window().contentItem(), QStringLiteral("logShowFilePathKeys"));
    }

    test::LogHome home;
    test::RecordingClipboard clipboard;
    AppRouter router{navigator,
                     {{QStringLiteral("LogShowLogic"),
                       [this](const QVariant&) {
                           return std::make_unique<LogShowLogic>(
                               LogShowLogic::Services{.flush = [] { return Logan::flush(); },
                                                      .exportLogFile = [] { return Logan::exportLogFile(); },
                                                      .clipboard = clipboard});
                       }}},
                     [] { return 800.0; }};

private:
    bool _loaded = false;
};

TEST_F(LogShowPageTest, EachOpeningShowsAFreshCopyAndCopiesItsPath) {
    Logan::code("before the first opening", true, std::string("App"));
    LogShowLogic* first = open();
    const QString firstPath = first->logFilePath();
    ASSERT_FALSE(firstPath.isEmpty());
    EXPECT_NE(firstPath.toStdString(), Logan::logFilePath());
    EXPECT_TRUE(holds(first->logLines(), "[CODE] [App] before the first opening"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("logShowFilePath"), {.text = QStringLiteral("File Path")}));
    bench.grab(QStringLiteral("log_show_first"));

    Logan::code("between the openings", true, std::string("App"));
    LogShowLogic* second = open();
    EXPECT_NE(second->logFilePath(), firstPath);
    EXPECT_TRUE(holds(second->logLines(), "[CODE] [App] before the first opening"));
    EXPECT_TRUE(holds(second->logLines(), "[CODE] [App] between the openings"));
    // The first copy stays as it was made.
    EXPECT_FALSE(holds(first->logLines(), "[CODE] [App] between the openings"));

    doubleClickFilePath();
    ASSERT_TRUE(test::runUntil([&] { return !clipboard.texts.isEmpty(); }));
    EXPECT_EQ(clipboard.texts, QStringList{second->logFilePath()});
}

TEST_F(LogShowPageTest, NoLogShowsAnEmptyListAndCopiesNothing) {
    LogShowLogic* logic = open();
    EXPECT_TRUE(logic->logLines().isEmpty());
    EXPECT_TRUE(logic->logFilePath().isEmpty());
    EXPECT_EQ(bench.item(QStringLiteral("logShowLines"))->property("count").toInt(), 0);
    doubleClickFilePath();
    QCoreApplication::processEvents();
    key(Qt::Key_Tab);
    QQuickItem* stop = filePathStop();
    ASSERT_TRUE(stop);
    EXPECT_NE(bench.window().activeFocusItem(), stop) << "without a path \"File Path\" is no stop";
    // The keys that copy, pressed on "File Path" itself, which no Tab reaches.
    stop->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_EQ(bench.window().activeFocusItem(), stop);
    for (Qt::Key copying : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) key(copying);
    QCoreApplication::processEvents();
    EXPECT_TRUE(clipboard.texts.isEmpty());
    bench.grab(QStringLiteral("log_show_empty"));
}

// Keys alone: "File Path" is the page's one Tab stop, with its ring whole and the path
// shown as its tip, and Space or Return copy the path as the double click does.
TEST_F(LogShowPageTest, FilePathIsATabStopThatShowsThePathAndCopiesIt) {
    Logan::code("a record", true, std::string("App"));
    LogShowLogic* logic = open();
    QQuickItem* stop = filePathStop();
    ASSERT_TRUE(stop);
    ASSERT_TRUE(test::tabsWalk(bench.window(), {stop}));
    // Read with the names the host imports: the page's own file need not import the tip.
    QQmlContext* names = qmlContext(bench.item(QStringLiteral("host")));
    EXPECT_TRUE(QQmlProperty(stop, QStringLiteral("ToolTip.visible"), names).read().toBool());
    // The tip covers neither the ring nor the log's top line.
    auto* tip = QQmlProperty(stop, QStringLiteral("ToolTip.toolTip"), names).read().value<QObject*>();
    ASSERT_TRUE(tip);
    const QRectF tipDrawn = sceneRectOf(tip->property("contentItem").value<QQuickItem*>()->parentItem());
    EXPECT_FALSE(tipDrawn.intersects(sceneRectOf(stop->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")))));
    QQuickItem* lines = test::drawnItem(bench.window().contentItem(), QStringLiteral("logShowLines"));
    QQuickItem* topLine = nullptr;
    QMetaObject::invokeMethod(lines, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, topLine), Q_ARG(int, 0));
    ASSERT_TRUE(topLine);
    EXPECT_FALSE(tipDrawn.intersects(sceneRectOf(topLine)));
    bench.grab(QStringLiteral("log_show_keys_file_path"));
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::runUntil([&] { return clipboard.texts.size() == 2; }));
    EXPECT_EQ(clipboard.texts, QStringList(2, logic->logFilePath()));
    // As after a double click, the tip still tells the path that was copied.
    EXPECT_TRUE(QQmlProperty(stop, QStringLiteral("ToolTip.visible"), names).read().toBool());
    EXPECT_EQ(QQmlProperty(stop, QStringLiteral("ToolTip.text"), names).read().toString(), logic->logFilePath());
}

// The reading keys scroll the lines, also while "File Path" has the keyboard: Up and
// Down by 48, Page Up and Page Down by the list's height less 48, Home and End to the ends.
struct ScrollCase {
    const char* name;
    // Pressed first, to leave the top or reach "File Path".
    std::vector<Qt::Key> before;
    Qt::Key key;
    // The move from where `before` left the list, in steps of 48 and pages.
    double steps = 0;
    double pages = 0;
    enum class End { none, top, bottom } end = End::none;
    // The list is put at its end first, not by keys.
    bool fromEnd = false;
};

class LogScrollKeys : public LogShowPageTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(LogScrollKeys, MoveTheLines) {
    const ScrollCase& c = GetParam();
    for (int i = 0; i < 200; ++i) Logan::code("line " + std::to_string(i), true, std::string("App"));
    open();
    QQuickItem* lines = test::drawnItem(bench.window().contentItem(), QStringLiteral("logShowLines"));
    ASSERT_TRUE(lines);
    const auto at = [&] { return lines->property("contentY").toDouble(); };
    if (c.fromEnd) {
        QMetaObject::invokeMethod(lines, "positionViewAtEnd");
        ASSERT_TRUE(lines->property("atYEnd").toBool());
    }
    for (Qt::Key before : c.before) key(before);
    const double start = at();
    key(c.key);
    switch (c.end) {
        case ScrollCase::End::top: EXPECT_TRUE(lines->property("atYBeginning").toBool()) << at(); break;
        case ScrollCase::End::bottom: EXPECT_TRUE(lines->property("atYEnd").toBool()) << at(); break;
        case ScrollCase::End::none:
            EXPECT_DOUBLE_EQ(at() - start, c.steps * 48 + c.pages * (lines->height() - 48)) << "from " << start;
    }
}

using End = ScrollCase::End;
INSTANTIATE_TEST_SUITE_P(
    Keys, LogScrollKeys,
    ::testing::Values(ScrollCase{.name = "down", .before = {}, .key = Qt::Key_Down, .steps = 1},
                      ScrollCase{.name = "up", .before = {Qt::Key_PageDown}, .key = Qt::Key_Up, .steps = -1},
                      ScrollCase{.name = "page_down", .before = {}, .key = Qt::Key_PageDown, .pages = 1},
                      ScrollCase{.name = "page_up", .before = {Qt::Key_PageDown, Qt::Key_PageDown},
                                 .key = Qt::Key_PageUp, .pages = -1},
                      ScrollCase{.name = "end", .before = {}, .key = Qt::Key_End, .end = End::bottom},
                      ScrollCase{.name = "home", .before = {}, .key = Qt::Key_Home, .end = End::top, .fromEnd = true},
                      ScrollCase{.name = "down_from_file_path", .before = {Qt::Key_Tab}, .key = Qt::Key_Down,
                                 .steps = 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
