// The route table as data and its openings: every name opens its row's view with its
// controller made as the row says, unknown names open the not-found screen, arguments
// are read as the screens take them, and a strict argument of the wrong type fails the
// opening with the stack as it was.
#include "app/routes/app_router.h"

#include "app/pages/connection/hub/enums.h"
#include "app/pages/connection/join/enter_page_type.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <string>

namespace lumvale {
namespace {

// A string_view need not end in a null character, so its size is passed along.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), qsizetype(view.size())); }

// The router works on the navigator and so is declared after it. The width is read through the
// callback at each call, and because the callback holds `this`, a fixture must stay where it was
// built.
struct RouterFixture {
    AppNavigator navigator;
    double screenWidth = 800;
    AppRouter router{navigator, {}, [this] { return screenWidth; }};
};

// The 32 names in their order, then a name outside the table.
const char* const kNames[] = {
    "/splashPage", "/welcomeFirstPage", "/loginPage", "/loginUserNamePage", "/signUpPage", "/forgetPasswordPage",
    "/bindEmailPage", "/enterCodePage", "/enterAccountPage", "/twoFactorAuthPage", "/homePage", "/scanQrcodePage",
    "/connectingNetworkPage", "/deviceListPage", "/deviceDetailPage", "/resetPasswordFirstPage",
    "/resetPasswordSecondPage", "/bindingCodePage", "/feedbackReportPage", "/connectionSpeedTestPage",
    "/advancedSettingsPage", "/settingsPage", "/accountsPage", "/editEmailPage", "/editNamePage",
    "/deleteAccountPage", "/aboutPage", "/securityPage", "/deviceGuidePage", "/sideSlidePage", "/logShowPage",
    "/webPage",
};

TEST(AppRoutesTest, TheTableHoldsTheThirtyTwoNamesInOrderThenTheFallback) {
    // Must stop the test on a mismatch, because the loop below indexes kNames by the table's size.
    ASSERT_EQ(appPages().size(), std::size(kNames));
    for (std::size_t i = 0; i < appPages().size(); ++i) EXPECT_EQ(appPages()[i].name, kNames[i]) << i;
    EXPECT_EQ(unknownRoute().name, "/notFound");
    EXPECT_EQ(unknownRoute().view, "Page404");
    // Compares addresses: an unknown name yields the fallback row itself, not a copy of it.
    EXPECT_EQ(&appPageFor(QStringLiteral("/nowhere")), &unknownRoute());
}

class AppRouteOpeningTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AppRouteOpeningTest, OpensItsRowsViewAndController) {
    RouterFixture f;
    // The arguments the strict rows require.
    const QVariant arguments = std::string_view(GetParam()) == "/deviceDetailPage"
                                   ? QVariant(QVariantMap{{"devieceModel", QVariant::fromValue(DeviceModelManual{})}})
                                   : QVariant();
    const QString name = QString::fromUtf8(GetParam());
    // The expectations come from the row the table gives for the name, so this checks that
    // openings follow the table, while the test above pins the table's names.
    const AppPage& row = appPageFor(name);
    f.router.push(name, arguments);

    ASSERT_EQ(f.navigator.stack().size(), 1u);
    const Route& route = *f.navigator.top();
    // For an unknown name the route keeps the name that was asked for, not the fallback's own
    // "/notFound".
    EXPECT_EQ(route.name(), name);
    EXPECT_EQ(route.view(), text(row.view));
    // Many rows may share the stub view, so it is told which route and screen it stands for, and
    // those values are checked too.
    if (row.view == kRouteStubView) {
        EXPECT_EQ(route.viewProperties().value("routeName").toString(), name);
        EXPECT_EQ(route.viewProperties().value("screen").toString(), text(row.screen));
    }
    EXPECT_EQ(route.registration(), text(row.controller));
    // Eager controllers exist from the opening; lazy ones only once looked up.
    EXPECT_EQ(route.hasController(), row.registration == RouteRegistration::eager);
    QObject* controller = f.router.find(text(row.controller));
    EXPECT_EQ(controller != nullptr, row.registration != RouteRegistration::none);
    if (controller) {
        // The router was given no factories, and the controller it then makes carries the row's
        // controller name.
        EXPECT_EQ(controller->objectName(), text(row.controller));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryName, AppRouteOpeningTest,
                         ::testing::Values(kNames[0], kNames[1], kNames[2], kNames[3], kNames[4], kNames[5], kNames[6],
                                           kNames[7], kNames[8], kNames[9], kNames[10], kNames[11], kNames[12],
                                           kNames[13], kNames[14], kNames[15], kNames[16], kNames[17], kNames[18],
                                           kNames[19], kNames[20], kNames[21], kNames[22], kNames[23], kNames[24],
                                           kNames[25], kNames[26], kNames[27], kNames[28], kNames[29], kNames[30],
                                           kNames[31], "/nowhere", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the slash is dropped: "/homePage" becomes homePage. The
                             // empty route name would leave nothing and gets a word of its own.
                             std::string name;
                             for (const char c : std::string_view(info.param)) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold, hence the cast.
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name.empty() ? std::string("emptyName") : name;
                         });

struct ReadCase {
    const char* label;
    const char* route;
    QVariant arguments;
    QVariantMap expected;  // the screen's values
};

class AppRouteArgumentsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppRouteArgumentsTest, TheScreenGetsWhatItsReaderTakes) {
    RouterFixture f;
    // Only describes the route and opens nothing, so the values can be read without a navigator
    // stack.
    const NewRoute route = f.router.newRoute(QString::fromUtf8(GetParam().route), GetParam().arguments);
    // A built screen gets the values as its properties; the stub shows them.
    const bool stub = route.view == text(kRouteStubView);
    EXPECT_EQ(stub ? route.viewProperties.value("values").toMap() : route.viewProperties, GetParam().expected);
    // The caller's arguments stay readable as they were given.
    EXPECT_EQ(route.arguments, GetParam().arguments);
}

// A variant that holds a null pointer, unlike a default QVariant, which is invalid. The expected
// maps need it because an absent value appears as a key with null, not as a missing key.
const QVariant kNull = QVariant::fromValue(nullptr);

// Loose keys fall back when the type is wrong: the text "no" leaves allowNativeActivity at true,
// and the text "320" leaves the width at the screen's 800, while the integer 320 is taken as
// 320.0. Keys a screen does not read, such as `type` for the scan page, do not reach it. An
// explicit null counts as not given, even for a key that is strict about other types.
INSTANTIATE_TEST_SUITE_P(
    Readers, AppRouteArgumentsTest,
    ::testing::Values(
        ReadCase{"scanWithoutArguments", "/scanQrcodePage", {},
                 {{"shouldRequest", true}, {"allowNativeActivity", true}}},
        ReadCase{"scanTakesBooleansOnly", "/scanQrcodePage",
                 QVariantMap{{"shouldRequest", false}, {"allowNativeActivity", "no"},
                             {"type", QVariant::fromValue(EnterPageType::side)}},
                 {{"shouldRequest", false}, {"allowNativeActivity", true}}},
        ReadCase{"sideSlideWithoutWidthTakesTheScreen", "/sideSlidePage", {}, {{"width", 800.0}}},
        ReadCase{"sideSlideTakesANumber", "/sideSlidePage", QVariantMap{{"width", 320}}, {{"width", 320.0}}},
        ReadCase{"sideSlideIgnoresAText", "/sideSlidePage", QVariantMap{{"width", "320"}}, {{"width", 800.0}}},
        ReadCase{"deviceGuideWithoutArguments", "/deviceGuidePage", {}, {{"fromPage", QString()}}},
        ReadCase{"deviceGuideTakesItsOrigin", "/deviceGuidePage", QVariantMap{{"fromPage", "deviceList"}},
                 {{"fromPage", "deviceList"}}},
        ReadCase{"webWithoutArguments", "/webPage", {}, {{"title", QString()}, {"url", QString()}}},
        ReadCase{"webWithNullTitle", "/webPage", QVariantMap{{"title", kNull}, {"url", "https://example.org"}},
                 {{"title", QString()}, {"url", "https://example.org"}}},
        ReadCase{"homeWithoutArguments", "/homePage", {},
                 {{"pageUI", kNull}, {"scannedAccessCode", kNull}, {"clipboardAccessCode", kNull}}},
        ReadCase{"homeTakesTypedValues", "/homePage",
                 QVariantMap{{"pageUI", QVariant::fromValue(PageStatus::connected)},
                             {"scannedAccessCode", "ABCDEFGH"},
                             {"clipboardAccessCode", "QWERTYUI"}},
                 {{"pageUI", QVariant::fromValue(PageStatus::connected)},
                  {"scannedAccessCode", "ABCDEFGH"},
                  {"clipboardAccessCode", "QWERTYUI"}}},
        ReadCase{"homeDropsWrongTypesOfLooseKeys", "/homePage",
                 QVariantMap{{"pageUI", "connected"}, {"scannedAccessCode", 7}, {"clipboardAccessCode", kNull}},
                 {{"pageUI", kNull}, {"scannedAccessCode", kNull}, {"clipboardAccessCode", kNull}}},
        ReadCase{"connectingTakesTheEntryType", "/connectingNetworkPage",
                 QVariantMap{{"type", QVariant::fromValue(EnterPageType::side)}},
                 {{"type", QVariant::fromValue(EnterPageType::side)}}},
        ReadCase{"connectingIgnoresAText", "/connectingNetworkPage", QVariantMap{{"type", "side"}},
                 {{"type", kNull}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

struct StrictCase {
    const char* label;
    const char* route;
    QVariant arguments;
};

class AppRouteStrictArgumentTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(AppRouteStrictArgumentTest, AWrongTypeFailsTheOpeningAndLeavesTheStack) {
    RouterFixture f;
    // Gives the stack one route to lose, without which an opening that failed too late could not
    // be noticed.
    f.router.push(QStringLiteral("/aboutPage"));
    const Route* before = f.navigator.top();
    // Tries push, replace and remove-all in turn. The last two would take the page away if they
    // touched the stack before reading the arguments, and since each failure leaves it as it was,
    // all three can share one fixture.
    for (const auto how : {0, 1, 2}) {
        const QString name = QString::fromUtf8(GetParam().route);
        const base::Future<QVariant> opened = how == 0   ? f.router.push(name, GetParam().arguments)
                                              : how == 1 ? f.router.pushReplacement(name, GetParam().arguments)
                                                         : f.router.pushAndRemoveAll(name, GetParam().arguments);
        // The error is there as soon as the call returns, so no loop has to run.
        ASSERT_TRUE(opened.hasError()) << how;
        EXPECT_THROW(opened.result(), InvalidRouteArgument) << how;
        ASSERT_EQ(f.navigator.stack().size(), 1u) << how;
        // The same route object, not merely another one opened under the same name.
        EXPECT_EQ(f.navigator.top(), before) << how;
    }
}

// The number for clipboardAccessCode fails here, while a number for scannedAccessCode on the same
// page is merely dropped in the cases above. The device detail page needs its model, so leaving
// the arguments out fails as well.
INSTANTIATE_TEST_SUITE_P(
    Strict, AppRouteStrictArgumentTest,
    ::testing::Values(StrictCase{"clipboardCodeAsNumber", "/homePage", QVariantMap{{"clipboardAccessCode", 12345678}}},
                      StrictCase{"clipboardCodeAsList", "/homePage",
                                 QVariantMap{{"clipboardAccessCode", QVariantList{"A"}}}},
                      StrictCase{"deviceDetailWithoutArguments", "/deviceDetailPage", QVariant()},
                      StrictCase{"deviceGuideOriginAsNumber", "/deviceGuidePage", QVariantMap{{"fromPage", 3}}},
                      StrictCase{"deviceModelAsMap", "/deviceDetailPage",
                                 QVariantMap{{"devieceModel", QVariantMap{{"mac", "aa"}}}}}),
    [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.label); });

TEST(AppRouterTest, TheTwoLoginNamesShowOneScreenWithAControllerEach) {
    RouterFixture f;
    f.router.push(QStringLiteral("/loginPage"));
    // A QPointer turns null when its object is destroyed, which lets the test watch the
    // controllers' lifetimes without owning them.
    QPointer<QObject> first = f.navigator.top()->controller();
    f.router.push(QStringLiteral("/loginUserNamePage"));
    QPointer<QObject> second = f.navigator.top()->controller();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Both names lead to the same screen, so only the controllers tell the two openings apart.
    EXPECT_EQ(f.navigator.stack()[0]->viewProperties().value("screen"), f.navigator.top()->viewProperties().value("screen"));
    // The topmost registration is the one found.
    EXPECT_EQ(f.router.find(QStringLiteral("LoginHomeLogic")), second);
    // The pop destroys the upper route's controller at once, and the lookup by the shared name
    // then falls back to the one below.
    f.navigator.pop();
    EXPECT_FALSE(second);
    EXPECT_EQ(f.router.find(QStringLiteral("LoginHomeLogic")), first);
}

TEST(AppRouterTest, ALazyControllerIsMadeAtItsFirstLookupAndGoesWithItsRoute) {
    AppNavigator navigator;
    int made = 0;
    // A factory listed under a controller's name makes that controller in place of the default.
    // This one counts its calls and keeps the arguments it was given.
    AppRouter router{navigator,
                     {{QStringLiteral("StartLogic"),
                       [&](const QVariant& arguments) {
                           ++made;
                           auto controller = std::make_unique<QObject>();
                           controller->setProperty("arguments", arguments);
                           return controller;
                       }}},
                     [] { return 800.0; }};
    const QVariantMap arguments{{"pageUI", QVariant::fromValue(PageStatus::inputCode)}};
    router.push(QStringLiteral("/homePage"), arguments);
    // Puts another page on top, so the lookup below also shows that a covered route's controller
    // can be found and made.
    router.push(QStringLiteral("/aboutPage"));
    EXPECT_EQ(made, 0);
    QPointer<QObject> hub = router.find(QStringLiteral("StartLogic"));
    ASSERT_TRUE(hub);
    EXPECT_EQ(made, 1);
    // A second lookup returns the existing object and does not call the factory again.
    EXPECT_EQ(router.find(QStringLiteral("StartLogic")), hub);
    EXPECT_EQ(made, 1);
    // The arguments of the opening are kept until the controller is made, however much later that
    // is.
    EXPECT_EQ(hub->property("arguments"), QVariant(arguments));
    // Removes only the page on top. The controller belongs to the home route underneath and must
    // survive.
    navigator.pop();
    EXPECT_TRUE(hub);
    // Replaces the home route itself, and its controller goes with it.
    router.pushReplacement(QStringLiteral("/aboutPage"));
    EXPECT_FALSE(hub);
    // With the route gone its registration is gone too, so the lookup gives null and does not make
    // a new controller.
    EXPECT_EQ(router.find(QStringLiteral("StartLogic")), nullptr);
}

// The navigator's view over the table: an unknown name shows the not-found screen.
class NotFoundScreenTest : public ShellScreenTest {};

TEST_F(NotFoundScreenTest, AnUnknownNameShowsRouteNotFoundAsTitleAndBody) {
    AppRouter router{navigator, {}, [] { return 400.0; }};
    ASSERT_TRUE(loadShell());
    router.push(QStringLiteral("/noSuchPage"));
    advance(300);
    // The screen's items appear only as the loop runs, so the test waits for the body before
    // reading any text.
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("notFoundBody")) != nullptr; }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("notFoundBody"), {.text = QStringLiteral("Page not found")}));
    QQuickItem* bar = bench.item(QStringLiteral("notFoundBar"));
    ASSERT_TRUE(bar);
    // The bar's title and the body show the same text, so both are checked separately.
    EXPECT_EQ(bar->property("title").toString(), QStringLiteral("Page not found"));
    EXPECT_TRUE(bar->property("canPop").toBool());
    bench.grab(QStringLiteral("notFound"));
}

}  // namespace
}  // namespace lumvale
