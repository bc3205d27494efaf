// The log viewer offscreen over the real log in a throw-away home: each opening shows a
// copy made then, the copy's path goes to the clipboard on a double click, no log shows
// an empty list, and the line splitting keeps records cut mid-character. Grabs kept.
#include "app/pages/personal/log_show/log_show_logic.h"
#include "app/routes/app_router.h"
#include "app/utils/logan/logan.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/closed_log.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_clipboard.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        if (!_loaded) { EXPECT_TRUE(load("Item { width: 800; height: 600; NavigatorView {} }")); }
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
    EXPECT_TRUE(clipboard.texts.isEmpty());
    bench.grab(QStringLiteral("log_show_empty"));
}

}  // namespace
}  // namespace lumvale
