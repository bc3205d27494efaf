// The shared feedback views: the status panel, the loading box and the loading button
// with its debounce on the clock.
#include "tests/app/widgets/shell_screen.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Loads small QML pages into the shell screen and checks what the feedback widgets show and do,
// finding items by object name, clicking in the window and reading colours and pixels. A test must
// load its page before any lookup, because the items exist only from then on. The presses are
// counted in a property that the page itself declares, so the action needs no receiver in C++. The
// debounce cases move the fixture's clock between two clicks instead of waiting.
class FeedbackViewsTest : public ShellScreenTest {
protected:
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // Null when the shell fails to load or nothing is called "page", so an ASSERT_TRUE around the
    // call ends the test before any lookup. The root of a page must therefore carry that object
    // name.
    QQuickItem* loadPage(const QByteArray& page) { return loadShell(page) ? named("page") : nullptr; }
};

TEST_F(FeedbackViewsTest, AStatusPanelWithoutAPictureHasNoGapAndNoButtonUnlessAsked) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        StatusFeedbackWidget {
            anchors.fill: parent; backgroundColor: "#fff5f5f5"; title: "No devices"; subtitle: "Bind one first"
            image: "  "; buttonText: "Retry"
        }
    })"));
    // The image is two spaces rather than empty: a blank name counts as no picture, and the gap
    // below goes with it. The button stays hidden although buttonText is set, because only
    // showButton brings it up.
    EXPECT_FALSE(named("feedbackImage")->isVisible());
    EXPECT_FALSE(named("imageGap")->isVisible());
    EXPECT_FALSE(named("feedbackButton")->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackTitle"), {QStringLiteral("No devices"), 18, QFont::Bold, 0xFF000000}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackSubtitle"), {QStringLiteral("Bind one first"), 14, std::nullopt, 0x8A000000}));
    // The column sits in the middle of the panel.
    const QQuickItem* title = named("feedbackTitle");
    // With picture and gap hidden, the column starts at the title. It is the title, 8 of space and
    // the subtitle, and its middle has to fall at 300, half of a height of 600.
    const double columnTop = title->mapToScene(QPointF(0, 0)).y();
    const double columnHeight = title->height() + 8 + named("feedbackSubtitle")->height();
    EXPECT_NEAR(columnTop + columnHeight / 2, 300, 0.5);
    bench.grab(QStringLiteral("no_picture"));
}

TEST_F(FeedbackViewsTest, AStatusPanelsButtonRunsItsAction) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"; property int pressed: 0
        StatusFeedbackWidget {
            anchors.fill: parent; title: "Loading failed"; showButton: true; pressAction: () => ++parent.pressed
        }
    })"));
    // The page sets no buttonText, so this label is the widget's own default.
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackButtonLabel"), {QStringLiteral("Try Again"), 14, QFont::DemiBold, 0xFF4A69E7}));
    EXPECT_EQ(named("feedbackButton")->property("radius").toDouble(), 12);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named("feedbackButton")));
    EXPECT_EQ(named("page")->property("pressed").toInt(), 1);
    bench.grab(QStringLiteral("button"));
}

TEST_F(FeedbackViewsTest, TheLoadingBoxReadsLoadingWithoutATextAndShowsTheSpinnerAloneWithAnEmptyOne) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        LoadingWidget { objectName: "default"; width: 200; height: 300 }
        LoadingWidget { objectName: "bare"; x: 200; width: 200; height: 300; text: "" }
    })"));
    // Both boxes hold items with the same object names, so each text is looked up inside its own
    // widget and not across the whole window.
    const QQuickItem* fallback = named("default")->findChild<QQuickItem*>(QStringLiteral("loadingText"));
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_EQ(fallback->property("text").toString(), QStringLiteral("Loading..."));
    const QQuickItem* bare = named("bare")->findChild<QQuickItem*>(QStringLiteral("loadingText"));
    EXPECT_FALSE(bare->isVisible());
    const QQuickItem* box = named("bare")->findChild<QQuickItem*>(QStringLiteral("loadingBox"));
    // 26 + 24 = 50 both ways: the hidden text leaves no room behind it.
    EXPECT_EQ(box->size(), QSizeF(26 + 24, 26 + 24));
    EXPECT_EQ(box->property("color").value<QColor>().rgba(), 0xFF6B7280u);
    bench.grab(QStringLiteral("english"));

    // The item found earlier is read again after the switch, without reloading the page: the
    // default text has to follow the language while it is shown.
    language.setLanguage(u"zh");
    EXPECT_EQ(fallback->property("text").toString(), QStringLiteral("加载中..."));
}

// Two clicks, `apartMs` apart on the test's clock, and how many runs of the action they make
// together.
struct PressCase {
    const char* name;
    int apartMs;
    bool loading;
    int expectedRuns;
};

class LoadingButtonTest : public FeedbackViewsTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(LoadingButtonTest, RunsOncePerDebounceAndNeverWhileLoading) {
    const PressCase& c = GetParam();
    // %1 becomes the QML literal true or false. The counter sits on the page, so it outlasts
    // whatever state the button keeps between presses.
    ASSERT_TRUE(loadPage(QStringLiteral(R"(Item {
        objectName: "page"; property int runs: 0
        LoadingButtonWidget {
            buttonKey: "save"; y: 100; width: 400; height: 48; radius: 14; text: "Save"; isLoading: %1
            pressAction: () => ++parent.runs
        }
    })").arg(c.loading ? "true" : "false").toUtf8()));
    const QPoint centre = centreOf(named("save"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centre);
    // No real time is waited for: the button measures its debounce on this clock, which makes a
    // difference of one millisecond exact.
    clock.advance(base::Duration(c.apartMs));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(named("page")->property("runs").toInt(), c.expectedRuns);
    EXPECT_EQ(named("buttonSpinner")->isVisible(), c.loading);
}

// The debounce is 500 and its end counts as over: at 499 the second click is dropped and one run
// remains, at 500 it gets through and makes two. The loading case uses 600, so the debounce cannot
// be what stops its second click, and its 0 shows that the first one is ignored too.
INSTANTIATE_TEST_SUITE_P(Presses, LoadingButtonTest,
                         ::testing::Values(PressCase{"TwoHundredApart", 200, false, 1},
                                           PressCase{"SixHundredApart", 600, false, 2},
                                           PressCase{"JustUnderTheDebounce", 499, false, 1},
                                           PressCase{"AtTheDebounce", 500, false, 2},
                                           PressCase{"WhileLoading", 600, true, 0}),
                         [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST_F(FeedbackViewsTest, ALoadingButtonIsDimmedWhileLoadingAndShowsItsSpinner) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        LoadingButtonWidget { buttonKey: "busy"; y: 100; width: 400; height: 48; text: "Joining"; isLoading: true; pressAction: () => {} }
        LoadingButtonWidget { buttonKey: "idle"; y: 200; width: 400; height: 48; text: "Join"; pressAction: () => {} }
    })"));
    const QImage grab = bench.grab(QStringLiteral("busy_and_idle"));
    // The idle button covers y 200 to 248, so 224 is its middle, and x 20 lies left of the centred
    // label: the pixel shows the plain background.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(20, 224), 0xFF5271EC));
    // 0xFF5271EC at 45 % over white.
    const QColor dimmed = named("busy")->findChild<QQuickItem*>(QStringLiteral("buttonBackground"))->property("color").value<QColor>();
    // rgb() leaves the alpha out, so the hue and the dimming are checked apart. The tolerance
    // covers an alpha rounded to a byte: 115 / 255 is 0.451.
    EXPECT_EQ(dimmed.rgb(), QColor(0x52, 0x71, 0xEC).rgb());
    EXPECT_NEAR(dimmed.alphaF(), 0.45, 0.002);
    EXPECT_TRUE(bench.hasText(QStringLiteral("buttonLabel"), {QStringLiteral("Joining"), 16, QFont::Bold, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace lumvale
