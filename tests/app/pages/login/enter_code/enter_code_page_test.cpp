// The code and account entry pages offscreen through the route table and their
// bindings: the code collected cell by cell, "Next" opening the account page with it, the
// scan link, the account page's input and inert confirm button, and both pages' layout
// (grabs kept).
#include "tests/app/pages/login/sign_in_screen_fixture.h"

#include <utility>

namespace lumvale {
namespace {

using namespace login_test;

// The expected positions are worked out from this size; with margins of 24 on both sides, 432 of
// the 480 remain for content.
constexpr QSize kWindow(480, 720);

// The controllers are looked up through the router after their pages appear, so tests can compare
// what the page shows with what its controller holds.
class EnterCodePageTest : public SignInScreenTest {
protected:
    // Replaces the whole stack, so the code page is the only route and later route checks start
    // from it. The arguments are optional, and leaving them out exercises the defaults.
    void openCodePage(const QVariant& arguments = {}) {
        show(kWindow);
        (void)router.pushAndRemoveAll(QStringLiteral("/enterCodePage"), arguments);
        ASSERT_TRUE(shown(QStringLiteral("enterCodePage")));
        finishSlide();
        // The assignment is the condition itself: the wait goes on until the lookup yields a
        // controller of the right type.
        ASSERT_TRUE(test::runUntil([&] { return (page = qobject_cast<EnterCodeLogic*>(router.find("EnterCodeLogic"))); }));
    }
    // Pushes the account page directly rather than through "Next", so no code has to be typed and
    // no arguments are passed.
    void openAccountPage() {
        openCodePage();
        (void)router.push(QStringLiteral("/enterAccountPage"));
        ASSERT_TRUE(shown(QStringLiteral("enterAccountPage")));
        finishSlide();
        ASSERT_TRUE(test::runUntil(
            [&] { return (account = qobject_cast<EnterAccountLogic*>(router.find("EnterAccountLogic"))); }));
    }
    QQuickItem* cell(int index) const { return item(QStringLiteral("enterCodeCellInput%1").arg(index)); }
    // Measures in scene coordinates, so items with different parents can be compared. A missing
    // item records a failure and gives an empty rectangle instead of dereferencing null.
    QRectF rectOf(const QString& name) const {
        const QQuickItem* found = item(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found ? found->mapRectToScene(QRectF(0, 0, found->width(), found->height())) : QRectF();
    }
    // Draws frames until `name` stands still: a wrapped tip's height is known only once
    // it has been drawn, and what lies below it moves on the frame after.
    void untilLaidOut(const QString& name) {
        // Starts empty, so a laid-out item needs at least two drawn frames before the wait can
        // end.
        QRectF last;
        ASSERT_TRUE(test::runUntil([&] {
            (void)bench.window().grabWindow();
            const QRectF now = rectOf(name);
            // Stores the new rectangle and compares the previous one with it. An item at 200, then
            // 220, then 220 again ends the wait on the third frame.
            return std::exchange(last, now) == now;
        }));
    }
    // The page's title, its tip 16 below, and the primary button 60 above the bottom.
    void expectStepLayout(const QString& page, const QString& title, const QString& tip, const QString& button) {
        // Item names are built from the page's prefix, so "enterCodePage" leads to
        // "enterCodePageTitle" and "enterCodePageTip". Callers wait for the layout to settle
        // first, because the tip's height is read here.
        EXPECT_TRUE(bench.hasText(page + "Title", {.text = title,
                                                   .pixelSize = 17,
                                                   .weight = QFont::Medium,
                                                   .color = colors.primaryText().rgba()}));
        const QRectF titleRect = rectOf(page + "Title");
        EXPECT_EQ(titleRect.topLeft(), QPointF(24, 60));
        EXPECT_EQ(titleRect.width(), kWindow.width() - 48);
        // The height is taken from the item itself, since it depends on how the tip wraps; only
        // position and width are really tested.
        EXPECT_EQ(rectOf(page + "Tip"), QRectF(24, titleRect.bottom() + 16, kWindow.width() - 48, item(page + "Tip")->height()));
        EXPECT_TRUE(item(page + "Tip")->property("text").toString().contains(tip));
        // In a window 720 high the button's top is at 720 - 60 - 55 = 605 and its bottom at 660.
        EXPECT_EQ(rectOf(button), QRectF(24, kWindow.height() - 60 - 55, kWindow.width() - 48, 55));
    }

    // Filled by the open helpers and null until then.
    QPointer<EnterCodeLogic> page;
    QPointer<EnterAccountLogic> account;
};

TEST_F(EnterCodePageTest, FourDigitsMoveTheFocusAndNextOpensTheAccountPage) {
    openCodePage();
    cell(0)->forceActiveFocus();
    for (int i = 0; i < 4; ++i) {
        // Checked before typing, so each pass proves that the previous digit moved the focus on.
        EXPECT_TRUE(cell(i)->hasActiveFocus()) << i;
        typeText(QString::number(i + 1));
    }
    EXPECT_EQ(page->code(), QStringLiteral("1234"));
    // The last cell has no successor and keeps the focus.
    EXPECT_TRUE(cell(3)->hasActiveFocus());
    tap(QStringLiteral("enterCodeNext"));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/enterAccountPage"; }));
    // The page was opened without arguments, yet token and msgMap are present as null values
    // rather than left out, and the authorization type falls back to "google".
    EXPECT_EQ(navigator_.top()->arguments(),
              QVariant(QVariantMap{{"token", QVariant::fromValue(nullptr)},
                                   {"code", "1234"},
                                   {"msgMap", QVariant::fromValue(nullptr)},
                                   {"authorizationType", "google"}}));
    ASSERT_TRUE(shown(QStringLiteral("enterAccountPage")));
    finishSlide();
    bench.grab(QStringLiteral("account"));
    tap(QStringLiteral("enterAccountConfirm"));
    EXPECT_EQ(routes(), (Stack{"/enterCodePage", "/enterAccountPage"}));
}

// The controller's code only grows as characters are typed, so it can differ from what the cells
// show. This test pins that down, together with the four characters that "Next" requires.
TEST_F(EnterCodePageTest, ADeletionDoesNotShortenTheCodeAndThreeCharactersDoNotGoOn) {
    const QVariantMap messages{{"hint", 7}};
    openCodePage(QVariantMap{{"token", "t-1"}, {"authorizationType", "apple"}, {"msgMap", messages}});
    cell(0)->forceActiveFocus();
    typeText(QStringLiteral("7"));
    // Typing moved the focus to the second cell, so it is set back for Backspace to reach the
    // first.
    cell(0)->forceActiveFocus();
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    EXPECT_EQ(cell(0)->property("text").toString(), QString());
    // The cell is now empty, but the controller still holds the deleted character.
    EXPECT_EQ(page->code(), QStringLiteral("7"));
    typeText(QStringLiteral("8"));
    // The new character is appended to the kept one rather than replacing it, so the first cell
    // shows 8 while the code reads 78.
    EXPECT_EQ(page->code(), QStringLiteral("78"));
    typeText(QStringLiteral("9"));
    EXPECT_EQ(page->code(), QStringLiteral("789"));
    tap(QStringLiteral("enterCodeNext"));
    // With three characters the tap leaves the route stack unchanged.
    EXPECT_EQ(routes(), (Stack{"/enterCodePage"}));
    EXPECT_EQ(toastText(), "") << "nothing is shown either";
    bench.grab(QStringLiteral("code"));

    // The fourth character goes on with what the page was opened with.
    typeText(QStringLiteral("0"));
    EXPECT_EQ(page->code(), QStringLiteral("7890"));
    tap(QStringLiteral("enterCodeNext"));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/enterAccountPage"; }));
    EXPECT_EQ(navigator_.top()->arguments(),
              QVariant(QVariantMap{{"token", "t-1"}, {"code", "7890"}, {"msgMap", messages}, {"authorizationType", "apple"}}));
}

TEST_F(EnterCodePageTest, TheCodePageLaysOutItsCellsBetweenTheTipAndTheScanLink) {
    openCodePage();
    // The scan link lies below the tip and the cells, so once it stands still the positions above
    // it can be measured.
    untilLaidOut(QStringLiteral("enterCodeScan"));
    expectStepLayout(QStringLiteral("enterCodePage"), QStringLiteral("Enter Lumvale Code"),
                     QStringLiteral("Please enter the Lumvale code generated from the Lumvale platform."),
                     QStringLiteral("enterCodeNext"));
    const qreal top = rectOf(QStringLiteral("enterCodePageTip")).bottom() + 16;
    // Four cells of 50 share the 432 between the margins, leaving 232 / 3, about 77.3, for each
    // gap. The last cell then ends at 456, on the right margin.
    const qreal gap = (kWindow.width() - 48 - 4 * 50) / 3.0;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("enterCodeCell%1").arg(i);
        EXPECT_EQ(rectOf(name), QRectF(24 + i * (50 + gap), top, 50, 50)) << i;
        EXPECT_EQ(item(name)->property("color").value<QColor>(), QColor(Qt::white)) << i;
    }
    const QRectF scan = rectOf(QStringLiteral("enterCodeScan"));
    // The link starts 8 below the row of cells, which is 50 high.
    EXPECT_EQ(scan.top(), top + 50 + 8);
    EXPECT_EQ(scan.right(), kWindow.width() - 24);
    EXPECT_TRUE(bench.hasText(QStringLiteral("enterCodeScanText"), {.text = QStringLiteral("Scan QR Code")}));

    // Only the focused cell's border takes the success colour.
    cell(2)->forceActiveFocus();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(borderOf(QStringLiteral("enterCodeCell%1").arg(i)), i == 2 ? colors.successFont() : colors.boder()) << i;
    }
    bench.grab(QStringLiteral("code_focused"));
}

TEST_F(EnterCodePageTest, TheScanLinkOpensTheScannerWithoutArguments) {
    openCodePage();
    tap(QStringLiteral("enterCodeScan"));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/scanQrcodePage"; }));
    // An invalid variant means that no arguments were passed at all, which differs from an empty
    // map.
    EXPECT_FALSE(navigator_.top()->arguments().isValid());
    ASSERT_TRUE(shown(QStringLiteral("plainScanner")));
    // Whatever the scanner closes with, the code page stays as it was.
    navigator_.pop(QStringLiteral("ABCD1234"));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/enterCodePage"; }));
    EXPECT_EQ(page->code(), QString());
}

// The keyboard's height, and how far the primary button then stands above the bottom.
struct KeyboardCase {
    const char* name;
    // The height handed to the page, in the same units as the layout.
    qreal keyboard;
    // Equals 60 plus whatever the keyboard has beyond 44, and never less than 60.
    qreal bottomSpace;
};

class EntryKeyboardSpacerTest : public EnterCodePageTest, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(EntryKeyboardSpacerTest, LiftsThePrimaryButtonByTheKeyboardLess44) {
    openCodePage();
    // Setting the property directly takes the place of a real keyboard, which an offscreen window
    // does not have.
    item(QStringLiteral("enterCodePage"))->setProperty("keyboardHeight", GetParam().keyboard);
    // For the tall case, 300 - 44 = 256 is added to the usual 60, so the button's bottom is at 720
    // - 316 = 404. Heights of 30 and 44 leave it at 660.
    EXPECT_EQ(rectOf(QStringLiteral("enterCodeNext")).bottom(), kWindow.height() - GetParam().bottomSpace);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, EntryKeyboardSpacerTest,
                         ::testing::Values(KeyboardCase{"none", 0, 60}, KeyboardCase{"shorter_than_44", 30, 60},
                                           KeyboardCase{"exactly_44", 44, 60}, KeyboardCase{"tall", 300, 60 + 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnterCodePageTest, TheAccountPageKeepsTheTypedAccountAndConfirmDoesNothing) {
    openAccountPage();
    // The input stands below the wrapping tip and moves with it, so its position counts only once
    // it has settled.
    untilLaidOut(QStringLiteral("enterAccountInput"));
    expectStepLayout(QStringLiteral("enterAccountPage"), QStringLiteral("Enter Lumvale Account"),
                     QStringLiteral("Please enter the Lumvale account where the network is located."),
                     QStringLiteral("enterAccountConfirm"));
    EXPECT_EQ(rectOf(QStringLiteral("enterAccountInput")),
              QRectF(24, rectOf(QStringLiteral("enterAccountPageTip")).bottom() + 16, kWindow.width() - 48, 44));
    EXPECT_EQ(item(QStringLiteral("enterAccountInput"))->property("title"), QStringLiteral("Lumvale Account"));

    // The tap goes to the inner text field, so that it takes the focus and receives the typed
    // characters.
    tapItem(within(QStringLiteral("enterAccountInput"), QStringLiteral("input")));
    typeText(QStringLiteral("ann"));
    EXPECT_EQ(account->accountText(), QStringLiteral("ann"));
    bench.grab(QStringLiteral("account_typed"));

    tap(QStringLiteral("enterAccountConfirm"));
    // Runs whatever work the tap may have posted, so the unchanged route and empty toast below are
    // not merely checked too early.
    base::drainPosted();
    EXPECT_EQ(routes(), (Stack{"/enterCodePage", "/enterAccountPage"}));
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(account->accountText(), QStringLiteral("ann"));
}

}  // namespace
}  // namespace lumvale
