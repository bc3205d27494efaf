// The toast layer: one notification at a time for its full stay, sized to its text (a line
// that fits is not broken), with its type's mark also after another type's (on the
// software and the OpenGL renderer), surviving page changes and letting clicks through;
// the loading overlay with its flag.
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/open_gl_run.h"
#include "tests/support/run_loop.h"
#include "tests/support/xvfb_display.h"

#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Shows toasts and the loading overlay through AppToast and inspects the items of the layer that
// draws them, alongside the phase the facade reports. Tests move time with advance, which takes
// the fake clock and the stepped animations on together: a toast is entering for 200 ms, shown for
// 3000 and leaving for 200 before it is hidden. Item lookups need the shell loaded first;
// ToastTextTest reads the facade alone and loads none. Clicks counted on the page beneath tell
// which of the layer's items let input through.
class ToastLayerTest : public ShellScreenTest {
protected:
    QQuickItem* card() const { return bench.item(QStringLiteral("toastCard")); }
    // The null test lets a scene without a card count as showing no toast.
    bool toastVisible() const { return card() && card()->isVisible(); }
    // Needs a loaded shell, since the item is used directly.
    QString toastText() const { return bench.item(QStringLiteral("toastText"))->property("text").toString(); }
    // A page that counts the clicks it gets.
    QQuickItem* loadCountingPage() {
        return loadShell(R"(Rectangle {
            objectName: "page"; color: "white"; property int clicks: 0
            MouseArea { anchors.fill: parent; onClicked: ++parent.clicks }
        })");
    }
    int pageClicks() const { return bench.item(QStringLiteral("page"))->property("clicks").toInt(); }
};

TEST_F(ToastLayerTest, TheSecondOfTwoToastsStaysItsFullThreeSeconds) {
    ASSERT_TRUE(loadShell());
    toast.showFailure(QStringLiteral("First"));
    // Half way through the first toast's entry, so the second replaces one that is not yet fully
    // shown.
    advance(100);
    toast.showWarning(QStringLiteral("Second."));
    // The new text is there at once, without the first toast leaving, and its final stop has been
    // dropped.
    EXPECT_EQ(toastText(), QStringLiteral("Second"));
    advance(200);
    EXPECT_EQ(toast.phase(), AppToast::shown);
    // The stay counts from the end of the second toast's own entry. That is 300 ms after the first
    // call, so it ends at 3300; a timer left over from the first toast would fire at 3200 and fail
    // this check at 3299.
    advance(2999);
    EXPECT_TRUE(toastVisible());
    EXPECT_EQ(toast.phase(), AppToast::shown);
    advance(1);
    EXPECT_EQ(toast.phase(), AppToast::leaving);
    advance(200);
    EXPECT_EQ(toast.phase(), AppToast::hidden);
    EXPECT_FALSE(toastVisible());
}

TEST_F(ToastLayerTest, ACardIsWhiteWithTheTypesIconAndSitsAtTheTop) {
    // A grey page, so the card's white cannot be mistaken for the page behind it.
    ASSERT_TRUE(loadShell(R"(Rectangle { color: "#ff808080" })"));
    struct Look {
        const char* name;
        // A pointer to the show method lets one loop drive all three kinds.
        void (AppToast::*call)(const QString&);
        QRgb icon;
        QPoint iconPoint;  // inside a stroke or fill, off its edges
    };
    const Look looks[] = {
        {"success", &AppToast::showSuccess, 0xFF5271EC, QPoint(10, 2)},
        {"failure", &AppToast::showFailure, 0xFFE53935, QPoint(10, 2)},
        {"warning", &AppToast::showWarning, 0xFFFF9800, QPoint(6, 15)},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        (toast.*look.call)(QStringLiteral("Saved"));
        // Past the 200 ms entry, so the card is at rest when measured, yet far short of the end of
        // its stay. The next round therefore replaces a toast that is still up.
        advance(250);
        const QRectF rect = card()->mapRectToScene(QRectF(0, 0, card()->width(), card()->height()));
        EXPECT_EQ(card()->width(), AppToast::measureTextWidth(QStringLiteral("Saved")) + 64);
        EXPECT_EQ(card()->height(), 52);
        EXPECT_EQ(card()->property("radius").toDouble(), 10);
        // The card rests at a hundredth of the free height: 600 - 52 leaves 548, so its top is at
        // 5.48.
        EXPECT_DOUBLE_EQ(rect.y(), (600 - 52) * 0.01);
        EXPECT_DOUBLE_EQ(rect.center().x(), 200);
        EXPECT_TRUE(bench.hasText(QStringLiteral("toastText"), {QStringLiteral("Saved"), 16, QFont::Normal, 0xFF2E3036}));
        const QImage grab = bench.grab(QString::fromLatin1(look.name));
        // Near the left edge at half the card's height of 52, a spot that shows the bare
        // background.
        EXPECT_TRUE(ScreenBench::hasPixel(grab, (rect.topLeft() + QPointF(12, 26)).toPoint(), 0xFFFFFFFF));
        const QQuickItem* icon = bench.item(QStringLiteral("toastIcon"));
        const QPointF iconAt = icon->mapToScene(QPointF(look.iconPoint));
        EXPECT_TRUE(ScreenBench::hasPixel(grab, iconAt.toPoint(), look.icon));
    }
}

// Whether a pixel of `color` lies among the 3 × 3 pixels around `at`: the card is centred,
// so the icon may sit half a pixel off the grid, where no single pixel of a stroke 2 wide
// need be covered whole.
::testing::AssertionResult hasPixelAround(const QImage& grab, QPointF at, QRgb color) {
    // Rounding down picks the pixel that contains the point, also when it lies at a half.
    const QPoint centre(qFloor(at.x()), qFloor(at.y()));
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (ScreenBench::hasPixel(grab, centre + QPoint(dx, dy), color)) return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no pixel " << test::argbText(color).toStdString() << " around ("
                                         << centre.x() << "," << centre.y() << ")";
}

// A mark drawn after a toast of another kind was on screen: points in the icon's 20 × 20,
// one in the mark's stroke, one on the other kind's mark only (the card's white there).
struct MarkCase {
    // Names the case in the test's name, so it has to be unique and hold only characters gtest
    // accepts there.
    const char* name;
    void (AppToast::*before)(const QString&);
    void (AppToast::*call)(const QString&);
    QPoint onMark;
    QRgb color;
    QPoint offMark;
};

class ToastMarkTest : public ToastLayerTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ToastMarkTest, DrawsItsMarkAfterAToastOfAnotherKind) {
    const MarkCase& c = GetParam();
    ASSERT_TRUE(loadShell());
    (toast.*c.before)(QStringLiteral("Saved"));
    advance(250);
    // The grab makes the first mark actually render. Without it the renderer might never have
    // drawn the other kind, and the change from one mark to the other would go untested.
    bench.grab(QStringLiteral("before"));
    (toast.*c.call)(QStringLiteral("Saved"));
    advance(250);
    const QImage grab = bench.grab(QStringLiteral("after"));
    const QQuickItem* icon = bench.item(QStringLiteral("toastIcon"));
    EXPECT_TRUE(hasPixelAround(grab, icon->mapToScene(QPointF(c.onMark)), c.color));
    // A single exact pixel this time: a search of the neighbours would find the card's white
    // beside a stroke and pass even with the old mark still there.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, icon->mapToScene(QPointF(c.offMark)).toPoint(), 0xFFFFFFFF));
}

// Points in the icon's own coordinates. The first two lie side by side near the middle, so a hit
// there cannot tell check from cross by shape; the two Only points each lie on one mark and clear
// of the other.
constexpr QPoint kOnCheck(11, 10);
constexpr QPoint kOnCross(10, 10);
constexpr QPoint kOnCrossOnly(8, 8);
constexpr QPoint kOnCheckOnly(6, 10);

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToastMarkTest,
    ::testing::Values(
        MarkCase{"CheckAfterFailure", &AppToast::showFailure, &AppToast::showSuccess, kOnCheck, 0xFF5271EC, kOnCrossOnly},
        MarkCase{"CheckAfterWarning", &AppToast::showWarning, &AppToast::showSuccess, kOnCheck, 0xFF5271EC, kOnCrossOnly},
        MarkCase{"CrossAfterSuccess", &AppToast::showSuccess, &AppToast::showFailure, kOnCross, 0xFFE53935, kOnCheckOnly},
        MarkCase{"CrossAfterWarning", &AppToast::showWarning, &AppToast::showFailure, kOnCross, 0xFFE53935, kOnCheckOnly}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// The same cases on Qt Quick's OpenGL renderer, on which a stroke once drawn transparent
// is never drawn again; this program draws with the software renderer, which paints every
// stroke anew. A child run of this program on an X display of its own draws them there.
TEST(ToastMarkOnOpenGlTest, DrawsEveryMarkAfterAToastOfAnotherKind) {
    // A machine without the virtual display skips the case instead of failing it.
    if (!test::XvfbDisplay::available()) GTEST_SKIP() << "no Xvfb";
    // The filter spells out the instantiation prefix Kinds and the suite's name, so renaming
    // either means changing this string too; otherwise it would match no test. The size is that of
    // the shell's window.
    EXPECT_TRUE(test::passOnOpenGl(QStringLiteral("Kinds/ToastMarkTest.*"), QSize(400, 600)));
}

// Messages whose line fits the window less twenty: the card is as wide as the line.
struct OneLineCase {
    const char* name;
    const char* message;
};

class ToastOneLineTest : public ToastLayerTest, public ::testing::WithParamInterface<OneLineCase> {};

TEST_P(ToastOneLineTest, AMessageThatFitsIsNotBroken) {
    ASSERT_TRUE(loadShell());
    const QString message = QString::fromLatin1(GetParam().message);
    toast.showSuccess(message);
    advance(250);
    // The card's width comes from measuring the text, while the line count comes from laying it
    // out. If the measured width fell short of what the layout needs, the line would wrap and the
    // next check would see two lines.
    EXPECT_EQ(card()->width(), AppToast::measureTextWidth(message) + 64);
    EXPECT_EQ(bench.item(QStringLiteral("toastText"))->property("lineCount").toInt(), 1);
    EXPECT_EQ(card()->height(), 52);
    bench.grab(QStringLiteral("one_line"));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ToastOneLineTest,
    ::testing::Values(OneLineCase{"Copied", "Copied successfully"},
                      OneLineCase{"AccountCreated", "Account created successfully"},
                      OneLineCase{"CodeSent", "Verification code sent successfully"},
                      OneLineCase{"LatestVersion", "You are on the latest version"}),
    [](const ::testing::TestParamInfo<OneLineCase>& info) { return std::string(info.param.name); });

TEST_F(ToastLayerTest, ALongMessageFillsTheWindowLessTwentyAndStopsAfterTenLines) {
    ASSERT_TRUE(loadShell());
    QString words;
    // Far more text than ten lines can hold, so both the width limit and the line limit apply.
    for (int i = 0; i < 200; ++i) words += QStringLiteral("word%1 ").arg(i);
    toast.showFailure(words);
    advance(250);
    EXPECT_EQ(card()->width(), 400 - 20);
    const QQuickItem* text = bench.item(QStringLiteral("toastText"));
    // The card is held to 380, and the fixed 64 beside the text leaves it 316 to wrap in.
    EXPECT_EQ(text->width(), 400 - 20 - 64);
    EXPECT_EQ(text->property("lineCount").toInt(), 10);
    // Tells ten lines reached by cutting from a text that happens to need exactly ten.
    EXPECT_TRUE(text->property("truncated").toBool());
    bench.grab(QStringLiteral("ten_lines"));
}

TEST_F(ToastLayerTest, AToastLetsClicksThroughAndSurvivesAPush) {
    ASSERT_TRUE(loadCountingPage());
    toast.showSuccess(QStringLiteral("Copied"));
    advance(250);
    const QPoint onCard = centreOf(card());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, onCard);
    EXPECT_EQ(pageClicks(), 1);

    // The toast observes the navigator and so hears of this push; unlike the loading overlay, a
    // visible toast must not be ended by it.
    navigator.push(NewRoute{.name = QStringLiteral("/second"), .view = viewUrl("Rectangle { color: \"#ffeeeeee\" }")});
    // 550 ms since the toast was called, well within its stay, so only the push could have removed
    // it.
    advance(300);
    EXPECT_TRUE(toastVisible());
    EXPECT_EQ(toast.phase(), AppToast::shown);
    bench.grab(QStringLiteral("after_push"));
}

TEST_F(ToastLayerTest, TwoLoadingCallsShowOneOverlayThatSwallowsClicksAndOneCloseRemovesIt) {
    ASSERT_TRUE(loadCountingPage());
    toast.showLoading();
    // Calls are not counted: the single close further down has to undo both.
    toast.showLoading();
    advance(300);
    const QQuickItem* overlay = bench.item(QStringLiteral("loadingOverlay"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->opacity(), 1);
    EXPECT_EQ(overlay->property("color").value<QColor>().rgba(), 0x3E001044u);
    EXPECT_EQ(overlay->size(), QSizeF(400, 600));
    bench.grab(QStringLiteral("loading"));
    // The same point is clicked again after the close and then reaches the page, which shows that
    // the overlay and not the position kept this click away.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(50, 500));
    EXPECT_EQ(pageClicks(), 0);

    toast.close();
    // The item remains in the scene and is asked again through the same pointer; it hides without
    // any time passing.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(toast.isLoading());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(50, 500));
    EXPECT_EQ(pageClicks(), 1);
}

TEST_F(ToastLayerTest, ARouteChangeRemovesTheOverlayButKeepsTheFlagUntilClose) {
    ASSERT_TRUE(loadShell());
    toast.showLoading();
    // The toast is told of the new route and drops the overlay, while isLoading goes on reporting
    // the unfinished work.
    navigator.push(NewRoute{.name = QStringLiteral("/second")});
    EXPECT_FALSE(toast.loadingShown());
    EXPECT_TRUE(toast.isLoading());
    // With the flag still set this call brings no overlay back. Only close resets the flag, after
    // which showLoading works again.
    toast.showLoading();
    EXPECT_FALSE(toast.loadingShown());
    toast.close();
    toast.showLoading();
    EXPECT_TRUE(toast.loadingShown());
}

TEST_F(ToastLayerTest, CloseLeavesAVisibleToastAndTheBackActionWaitsForTheOverlay) {
    ASSERT_TRUE(loadShell());
    // A second route gives the back action something to pop.
    navigator.push(NewRoute{.name = QStringLiteral("/second")});
    toast.showFailure(QStringLiteral("Network error"));
    toast.showLoading();
    // Escape is the back action here, and while the overlay is up it leaves the route in place.
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/second"));
    toast.close();
    EXPECT_TRUE(toastVisible());
    // No time has passed since the call, so the toast is still entering: close ended the loading
    // and left the toast's phase alone.
    EXPECT_EQ(toast.phase(), AppToast::entering);
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/first"));
}

struct SwipeCase {
    const char* name;
    // The pointer's total movement in pixels; a negative y goes up.
    QPoint by;
    bool sendsAway;
};

class ToastSwipeTest : public ToastLayerTest, public ::testing::WithParamInterface<SwipeCase> {
protected:
    // Presses on the card, moves by `by` in small steps and lets go.
    void swipe(QPoint by) {
        // Taken once before the press, so all moves are measured from a fixed point even if the
        // card moves along.
        const QPoint from = centreOf(card());
        QTest::mousePress(&bench.window(), Qt::LeftButton, {}, from);
        // Multiplying before dividing keeps rounding from building up: 15 across passes through 2,
        // 3, 5 and ends at exactly 15, whereas ten steps of a rounded 1.5 would end at 20.
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(&bench.window(), from + by * step / 10);
        QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, from + by);
    }
};

TEST_P(ToastSwipeTest, ASwipeUpOrAsideSendsTheToastAwayAndAShortOneSpringsBack) {
    ASSERT_TRUE(loadCountingPage());
    toast.showSuccess(QStringLiteral("Saved"));
    // Exactly the length of the entry, so the toast is shown and its resting position can be
    // noted.
    advance(200);
    const QPointF rest = card()->mapToScene(QPointF(0, 0));
    swipe(GetParam().by);
    EXPECT_EQ(toast.phase(), GetParam().sendsAway ? AppToast::leaving : AppToast::shown);
    // Long enough for either ending, the leaving or the way back to rest.
    advance(200);
    if (GetParam().sendsAway) {
        EXPECT_EQ(toast.phase(), AppToast::hidden);
        EXPECT_FALSE(toastVisible());
    } else {
        EXPECT_EQ(card()->mapToScene(QPointF(0, 0)), rest);
    }
    // A swipe is no click on the page beneath, and the page takes the next click as ever.
    EXPECT_EQ(pageClicks(), 0);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(50, 500));
    EXPECT_EQ(pageClicks(), 1);
}

// Sideways 120 is enough and 15 is not. Down never counts here: 60 that way springs back, though
// 40 upwards sends the toast off. The case to the right also drifts 5 down, so a swipe need not be
// perfectly level.
INSTANTIATE_TEST_SUITE_P(Swipes, ToastSwipeTest,
                         ::testing::Values(SwipeCase{"up", QPoint(0, -40), true}, SwipeCase{"left", QPoint(-120, 0), true},
                                           SwipeCase{"right", QPoint(120, 5), true},
                                           SwipeCase{"short_aside", QPoint(15, 0), false},
                                           SwipeCase{"down", QPoint(0, 60), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToastLayerTest, ASwipedAwayToastLeavesTheNextOneAtItsPlace) {
    ASSERT_TRUE(loadShell());
    toast.showSuccess(QStringLiteral("Saved"));
    advance(200);
    const QPointF rest = card()->mapToScene(QPointF(0, 0));
    const QPoint from = centreOf(card());
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(&bench.window(), from + QPoint(15 * step, 0));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, from + QPoint(150, 0));
    // Called with no time in between, while the first toast is still leaving and displaced by the
    // swipe; the new one must not inherit that offset.
    toast.showFailure(QStringLiteral("Failed"));
    advance(200);
    EXPECT_EQ(toast.phase(), AppToast::shown);
    EXPECT_EQ(card()->mapToScene(QPointF(0, 0)).y(), rest.y());
    // Compared by its centre, since the two messages differ in width and so the left edges may
    // differ too. Half the window's 400 is 200.
    EXPECT_EQ(card()->mapToScene(QPointF(card()->width() / 2, 0)).x(), 200);
}

struct ShownTextCase {
    const char* name;
    void (AppToast::*call)(const QString&);
    const char* message;
    const char* language;
    const char* shown;  // null: nothing shown
};

class ToastTextTest : public ShellScreenTest, public ::testing::WithParamInterface<ShownTextCase> {};

TEST_P(ToastTextTest, ShowsTheNormalisedMessageOrNothing) {
    const ShownTextCase& c = GetParam();
    // Set before the call, because the text that stands in for a blank success message depends on
    // the language.
    language.setLanguage(QString::fromLatin1(c.language));
    (toast.*c.call)(QString::fromUtf8(c.message));
    if (c.shown) {
        EXPECT_EQ(toast.phase(), AppToast::entering);
        EXPECT_EQ(toast.message(), QString::fromUtf8(c.shown));
    } else {
        // A refused message never starts the entry, so the phase stays as it was at the beginning.
        EXPECT_EQ(toast.phase(), AppToast::hidden);
    }
}

// Surrounding blanks and final stops, Latin or ideographic, are removed first, so \" .. \" comes
// down to nothing. A success then falls back to a default text, while the failure, warning and
// custom calls show no toast at all.
INSTANTIATE_TEST_SUITE_P(
    Calls, ToastTextTest,
    ::testing::Values(ShownTextCase{"SuccessBlank", &AppToast::showSuccess, "  ", "en", "Operation successful"},
                      ShownTextCase{"SuccessEmptyChinese", &AppToast::showSuccess, "", "zh", "操作成功"},
                      ShownTextCase{"SuccessText", &AppToast::showSuccess, "Saved.", "en", "Saved"},
                      ShownTextCase{"FailureStops", &AppToast::showFailure, " .. ", "en", nullptr},
                      ShownTextCase{"WarningBlank", &AppToast::showWarning, "   ", "en", nullptr},
                      ShownTextCase{"CustomIdeographicStop", &AppToast::showCusomMsg, "完成。", "zh", "完成"},
                      ShownTextCase{"CustomStop", &AppToast::showCusomMsg, ".", "en", nullptr}),
    [](const ::testing::TestParamInfo<ShownTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
