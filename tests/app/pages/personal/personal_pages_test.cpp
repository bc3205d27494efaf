// The device guide and the security page offscreen through the real navigator: the
// guide's layout, how it acts on each result of the binding-code page, the "fromPage" it
// passes on and its help sheet; the security page's row and where it leads. Grabs kept.
#include "app/pages/personal/device_guide/device_guide_logic.h"
#include "app/pages/personal/security/security_logic.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/widgets/info_bottom_sheet.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

class PersonalPagesTest : public PersonalPageScreenTest {
protected:
    // The guide and the security page lead to pages whose objects these tests do not build.
    PersonalPagesTest() {
        // The expected titles and descriptions below are the English ones, so the language is
        // fixed before a page is built.
        language.setLanguage(u"en");
        // For these destinations the tests look at the route name and its arguments, which the
        // navigator holds, so a plain view is enough.
        for (const char* view : {"BindingCodePage.qml", "DevieceListPage.qml", "ResetPasswordPage.qml"}) {
            bench.plainViews().replace(QString::fromLatin1(view), "plainPage");
        }
    }
    ~PersonalPagesTest() override { clock.flush(); }

    // The returned future completes when the opened route closes. GuideResult watches it to tell a
    // closed guide from an open one; the other tests drop it.
    base::Future<QVariant> show(const QString& route, const QString& pageName, const QVariant& arguments = {}) {
        return showRoute(router, route, pageName, arguments);
    }

    TranslationLibraryPort textPort{texts};
    InfoBottomSheet sheets{navigator};
    // The factories capture `this` and run when a test opens the page, by which time the router
    // they hand on is fully built. The last argument returns 1280, the width that showRoute gives
    // the window.
    AppRouter router{
        navigator,
        {{QStringLiteral("DeviceGuideLogic"),
          [this](const QVariant& arguments) {
              // Without arguments the map is empty and "fromPage" becomes an empty string. The
              // factory adds no default of its own; the first test below checks what the guide
              // passes on in that case.
              return std::make_unique<DeviceGuideLogic>(router, sheets, textPort,
                                                        arguments.toMap().value(QStringLiteral("fromPage")).toString());
          }},
         {QStringLiteral("SecurityLogic"), [this](const QVariant&) { return std::make_unique<SecurityLogic>(router); }}},
        [] { return 1280.0; }};
};

// The guide is opened with no arguments, so its controller gets an empty "fromPage", yet the
// binding-code page must receive "deviceGuide". GuideResult covers the other side, where a given
// origin is passed on unchanged.
TEST_F(PersonalPagesTest, GuideLaysOutItsColumnAndPassesItsDefaultOrigin) {
    show(QStringLiteral("/deviceGuidePage"), QStringLiteral("deviceGuidePage"));
    QQuickItem* column = bench.item(QStringLiteral("deviceGuideColumn"));
    EXPECT_DOUBLE_EQ(column->width(), 520);
    // The column is centred: (1280 - 520) / 2 puts its left edge at 380 in scene coordinates.
    EXPECT_DOUBLE_EQ(column->mapToScene({0, 0}).x(), (1280 - 520) / 2.0);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("deviceGuideAppBar"))->height(), 56);
    QQuickItem* back = bench.item(QStringLiteral("deviceGuideBack"));
    EXPECT_DOUBLE_EQ(back->width(), 40);
    EXPECT_DOUBLE_EQ(back->height(), 40);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("deviceGuideEnterBindingCode"))->height(), 48);
    EXPECT_TRUE(bench.hasText(QStringLiteral("deviceGuideTitle"), {.text = QStringLiteral("Add Device"), .weight = 700}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("deviceGuideSubtitle"),
                              {.text = QStringLiteral("Bind device to your account to manage remotely")}));
    bench.grab(QStringLiteral("guide"));

    click(QStringLiteral("deviceGuideEnterBindingCode"));
    // The arguments are read from whichever route is on top, so the new page has to be there
    // first; before that they would be the guide's own.
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/bindingCodePage"); }));
    EXPECT_EQ(navigator.currentArguments().toMap().value(QStringLiteral("fromPage")).toString(),
              QStringLiteral("deviceGuide"));
}

// One way for the binding-code page to close, and what should be left on the navigator afterwards.
struct ResultCase {
    const char* name;
    QVariant result;
    // The route on top afterwards, and what the guide closed with (none: still open).
    const char* top;
    // An empty string and no value mean different things here: QString() expects the guide to have
    // closed without a text, std::nullopt expects it not to have closed.
    std::optional<QString> guideResult;
};

class GuideResult : public PersonalPagesTest, public ::testing::WithParamInterface<ResultCase> {};

// The stack is "/homePage", the guide, then the binding-code page. Popping the last with the
// case's result lets the guide choose between staying, closing with a result and making way for
// the device list.
TEST_P(GuideResult, ActsOnHowTheBindingCodePageCloses) {
    // Kept so that the test can ask later whether the guide itself has closed and with what.
    const base::Future<QVariant> guide = show(QStringLiteral("/deviceGuidePage"), QStringLiteral("deviceGuidePage"),
                                              QVariantMap{{QStringLiteral("fromPage"), QStringLiteral("deviceList")}});
    click(QStringLiteral("deviceGuideEnterBindingCode"));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/bindingCodePage"); }));
    EXPECT_EQ(navigator.currentArguments().toMap().value(QStringLiteral("fromPage")).toString(),
              QStringLiteral("deviceList"));
    navigator.pop(GetParam().result);
    // The guide's wait for the result ends on a later turn.
    clock.flush();
    // In the "Back" case the guide is on top as soon as the pop is done, so this wait alone would
    // prove nothing; the flush before it gives the guide its chance to react wrongly.
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QString::fromLatin1(GetParam().top); }));
    if (GetParam().guideResult) {
        ASSERT_TRUE(test::runUntilComplete(guide));
        // An invalid QVariant turns into an empty string, which equals the QString() of the
        // "NavigateToDeviceList" case.
        EXPECT_EQ(guide.result().toString(), *GetParam().guideResult);
    } else {
        // Being on top is not enough: a completed future would mean that the guide had already
        // given its caller a result.
        EXPECT_FALSE(guide.isCompleted());
    }
}

// With "refreshDeviceList" the guide closes too and hands the same text down, leaving "/homePage"
// on top. With "navigateToDeviceList" it ends without a text and the list is on top. An invalid
// result, as from going back, leaves the guide open.
INSTANTIATE_TEST_SUITE_P(
    Results, GuideResult,
    ::testing::Values(ResultCase{"NavigateToDeviceList", QStringLiteral("navigateToDeviceList"), "/deviceListPage",
                                 QString()},
                      ResultCase{"RefreshDeviceList", QStringLiteral("refreshDeviceList"), "/homePage",
                                 QStringLiteral("refreshDeviceList")},
                      ResultCase{"Back", QVariant(), "/deviceGuidePage", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The sheet is given the same navigator as the pages, so the guide's name on top again after the
// button is the sign that the sheet has closed.
TEST_F(PersonalPagesTest, HelpSheetShowsItsTextsAndGotItClosesIt) {
    show(QStringLiteral("/deviceGuidePage"), QStringLiteral("deviceGuidePage"));
    click(QStringLiteral("deviceGuideHelp"));
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("infoSheetPanel")) != nullptr; }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("infoTitle"), {.text = QStringLiteral("How to add a device?")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("infoDescription"),
                              {.text = QStringLiteral("You can add a device by scanning the QR code on your Vex "
                                                      "Dongle device or entering the binding code.")}));
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("infoImage"))->height(), 170);
    bench.grab(QStringLiteral("help"));
    click(QStringLiteral("infoSheetButton"));
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/deviceGuidePage"); }));
}

TEST_F(PersonalPagesTest, SecurityRowIs50HighWith16MarginsAndOpensTheResetPage) {
    show(QStringLiteral("/securityPage"), QStringLiteral("securityPage"));
    QQuickItem* column = bench.item(QStringLiteral("securityColumn"));
    // The pressable card inside the row is measured, not the row, because the margins lie around
    // the card.
    QQuickItem* card = bench.item(QStringLiteral("securityResetPassword"))->findChild<QQuickItem*>(QStringLiteral("tapItemPressable"));
    ASSERT_TRUE(column && card);
    EXPECT_DOUBLE_EQ(card->height(), 50);
    // A margin of 16 on both sides of the 520 column leaves 520 - 32 = 488.
    EXPECT_DOUBLE_EQ(card->width(), 520 - 32);
    EXPECT_DOUBLE_EQ(card->mapToScene({0, 0}).x(), column->mapToScene({0, 0}).x() + 16);
    EXPECT_TRUE(bench.hasText(QStringLiteral("securityTitle"), {.text = QStringLiteral("Security"), .weight = 700}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("tapItemTitle"), {.text = QStringLiteral("Reset Password")}));
    bench.grab(QStringLiteral("security"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(card));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/resetPasswordFirstPage"); }));
    // An invalid QVariant means that the route was pushed with no arguments at all, not with an
    // empty map.
    EXPECT_FALSE(navigator.currentArguments().isValid());
}

}  // namespace
}  // namespace lumvale
