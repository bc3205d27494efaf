// The code and account entry pages offscreen through the route table: the code collected
// cell by cell, "Next" opening the account page with it, and the account page's inert
// confirm button.
#include "tests/app/pages/login/sign_in_screen_fixture.h"

namespace lumvale {
namespace {

using namespace login_test;

class EnterCodePageTest : public SignInScreenTest {
protected:
    void openCodePage(const QVariant& arguments = {}) {
        show(QSize(480, 720));
        (void)router.pushAndRemoveAll(QStringLiteral("/enterCodePage"), arguments);
        ASSERT_TRUE(shown(QStringLiteral("enterCodePage")));
        finishSlide();
        ASSERT_TRUE(test::runUntil([&] { return (page = qobject_cast<EnterCodeLogic*>(router.find("EnterCodeLogic"))); }));
    }
    QQuickItem* cell(int index) const { return item(QStringLiteral("enterCodeCellInput%1").arg(index)); }

    QPointer<EnterCodeLogic> page;
};

TEST_F(EnterCodePageTest, FourDigitsMoveTheFocusAndNextOpensTheAccountPage) {
    openCodePage();
    cell(0)->forceActiveFocus();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(cell(i)->hasActiveFocus()) << i;
        typeText(QString::number(i + 1));
    }
    EXPECT_EQ(page->code(), QStringLiteral("1234"));
    EXPECT_TRUE(cell(3)->hasActiveFocus());
    tap(QStringLiteral("enterCodeNext"));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/enterAccountPage"; }));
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

TEST_F(EnterCodePageTest, ADeletionDoesNotShortenTheCodeAndThreeCharactersDoNotGoOn) {
    openCodePage(QVariantMap{{"token", "t-1"}, {"authorizationType", "apple"}});
    cell(0)->forceActiveFocus();
    typeText(QStringLiteral("7"));
    cell(0)->forceActiveFocus();
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    EXPECT_EQ(cell(0)->property("text").toString(), QString());
    EXPECT_EQ(page->code(), QStringLiteral("7"));
    typeText(QStringLiteral("8"));
    EXPECT_EQ(page->code(), QStringLiteral("78"));
    typeText(QStringLiteral("9"));
    EXPECT_EQ(page->code(), QStringLiteral("789"));
    tap(QStringLiteral("enterCodeNext"));
    EXPECT_EQ(routes(), (Stack{"/enterCodePage"}));
    bench.grab(QStringLiteral("code"));
    EXPECT_EQ(page->authorizationType(), QStringLiteral("apple"));
    EXPECT_EQ(page->token(), QStringLiteral("t-1"));
}

}  // namespace
}  // namespace lumvale
