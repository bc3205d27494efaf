// The side drawer's page offscreen through the real navigator, with in-memory stores and
// the cloud requests answered by the test: the signed-out and signed-in looks, the cards'
// size and look at a width of 640 (grabs kept), the About dot, and the user's name drawn
// as plain text.
#include "app/controller/user_controller.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumvale {
namespace {

// Drives the side drawer's page in an offscreen window and checks what it draws and where its rows
// lead. signIn fills the in-memory stores, and show then hands QML its objects, pushes the route
// and waits for the page's item, so stores and flags have to be set before show. The router's
// factory builds the logic on the shared registry, whose two cloud calls stay unanswered until the
// fixture is torn down. Two tests look at the signed-out and signed-in pages and a parameterised
// one goes through the rows by keyboard.
class SideSlidePageTest : public ShellScreenTest {
protected:
    // The drawer's rows open pages whose objects these tests do not build.
    SideSlidePageTest() {
        // The tests compare English texts such as "My Devices", so the language is fixed before a
        // page is loaded.
        language.setLanguage(u"en");
        bench.plainViews().replace(QStringLiteral("AboutPage.qml"), "plainAbout");
    }
    ~SideSlidePageTest() override {
        // A destructor's body runs before the members are destroyed, so whoever waits on these
        // futures gets an empty answer while the registry, the stores and the controller still
        // exist.
        while (!replies.empty()) {
            replies.back().complete(CloudService::Response{});
            replies.pop_back();
        }
        // Flushed after the replies, so that work their completion leaves on the clock does not
        // outlast the members either.
        clock.flush();
    }

    // Fills the stores and nothing else: the user controller learns of the account when the test
    // calls restoreCachedUserInfo afterwards. Each save is waited for, so the page finds the
    // values in place.
    void signIn(const std::string& name, std::optional<std::int64_t> total) {
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserToken("user-token")));
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserInfo(
            User::fromJson(base::Json{{"id", 1}, {"username", name}, {"email", "a@b.example"}}))));
        // Without a total nothing is written, which differs from storing a total of zero.
        if (total) { ASSERT_TRUE(test::runUntilComplete(storage->network().saveBoundDevicesTotal(total))); }
    }

    // The singletons are provided and the route is pushed before the QML is loaded, because the
    // loaded view refers to them from the start. The route's width argument repeats the window's
    // 640.
    void show() {
        bench.window().resize(640, 720);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        router.push(QStringLiteral("/sideSlidePage"), QVariantMap{{QStringLiteral("width"), 640}});
        ASSERT_TRUE(load("Item { width: 640; height: 720; NavigatorView {} }"));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("sideSlidePage")) != nullptr; }));
    }

    // Looks a part up below one row, since names such as tapItemDot belong to the row's building
    // block and a search of the whole window could find another row's part. Gives null when either
    // item is missing.
    QQuickItem* within(const QString& parent, const QString& child) const {
        QQuickItem* holder = bench.item(parent);
        return holder ? holder->findChild<QQuickItem*>(child) : nullptr;
    }

    // Adds a completer and returns its future. The tests never complete it themselves, so the page
    // is seen as the stored values alone make it.
    base::Future<CloudService::Response> pending() {
        replies.emplace_back();
        return replies.back().future();
    }

    logan_test::LoganCapture log;
    std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
    UserController users{&storage->auth()};
    // Read when the checker is called, not when the registry is built, so a test can still set it
    // before show().
    bool updateOffered = false;
    std::vector<base::Completer<CloudService::Response>> replies;
    // Declared after the controller and the store because its initialiser takes their addresses;
    // members are built in this order and destroyed in reverse, so both outlive the registry.
    SideSlideRegistry registry{
        SideSlideRegistry::Services{.users = &users, .storage = storage.get(), .clock = clock},
        SideSlideOperations{.getUserInfo = [this] { return pending(); },
                            .getBingdDevieceCount = [this] { return pending(); },
                            .updateStatusChecker = [this] { return base::Future<bool>::value(updateOffered); }}};
    // The factory runs when the route asks for its controller and gives the logic this same router
    // for opening further pages.
    AppRouter router{navigator,
                     {{QStringLiteral("SideSlideLogic"),
                       [this](const QVariant&) { return std::make_unique<SideSlideLogic>(registry, router); }}},
                     [] { return 640.0; }};
};

TEST_F(SideSlidePageTest, SignedOutShowsTheDefaultHeadSignInAndPlainDevicesCard) {
    show();
    EXPECT_TRUE(bench.item(QStringLiteral("sideSlideDefaultHead"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("sideSlideAvatarCircle"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideSignInText"), {.text = QStringLiteral("Sign In")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideDevicesTitle"), {.text = QStringLiteral("My Devices")}));
    // updateOffered is still false here, so the About row has nothing to point at.
    EXPECT_FALSE(within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemDot"))->isVisible());
    // The first row begins 76 from the top.
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("sideSlideAvatar"))->mapToScene({0, 0}).y(), 76);
    bench.grab(QStringLiteral("signed_out"));
}

// The stored total of 3 gives the "(3)" in the title even though the cloud's count is never
// answered.
TEST_F(SideSlidePageTest, CardsAre608WideWhiteRowsOf57WithTheirTitleAndArrow) {
    updateOffered = true;
    signIn("<b>bob</b>", 3);
    users.restoreCachedUserInfo();
    show();
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideDevicesTitle"), {.text = QStringLiteral("My Devices(3)")}));
    // The name comes from the account: plain text, never markup.
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideName"), {.text = QStringLiteral("<b>bob</b>")}));
    // 0 is Qt::PlainText. With automatic detection the tags in this name would be taken as markup
    // and "bob" drawn in bold.
    EXPECT_EQ(bench.item(QStringLiteral("sideSlideName"))->property("textFormat").toInt(), 0);
    // The letter is the first character of the raw name, which is the bracket and not the "b" of
    // "bob".
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideAvatarLetter"), {.text = QStringLiteral("<")}));
    // The update check's answer comes through a future, so the dot may appear a little after the
    // page does.
    ASSERT_TRUE(test::runUntil([&] { return within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemDot"))->isVisible(); }));

    for (const QString& card : {QStringLiteral("sideSlideDevicesCard"), QStringLiteral("sideSlideAdvancedSettings"),
                                QStringLiteral("sideSlideAbout")}) {
        QQuickItem* item = bench.item(card);
        ASSERT_TRUE(item) << card.toStdString();
        EXPECT_DOUBLE_EQ(item->width(), 608) << card.toStdString();
        EXPECT_DOUBLE_EQ(item->height(), 57) << card.toStdString();
        // 16 on the left and a width of 608 end at 624, which leaves the same 16 free on the right
        // of the 640 window.
        EXPECT_DOUBLE_EQ(item->mapToScene({0, 0}).x(), 16) << card.toStdString();
    }
    QQuickItem* card = within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemCard"));
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 14);
    EXPECT_EQ(card->property("color").value<QColor>(), QColor(Qt::white));
    QQuickItem* title = within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemTitle"));
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("About"));
    const QFont font = title->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(title->property("lineHeight").toDouble(), 1.5625);
    QQuickItem* arrow = within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemArrow"));
    EXPECT_DOUBLE_EQ(arrow->width(), 24);
    EXPECT_DOUBLE_EQ(arrow->height(), 24);
    // The card's left edge 16 plus its width 608 gives its right edge 624; less an inset of 16 and
    // the arrow's own 24, the arrow starts at 584.
    EXPECT_DOUBLE_EQ(arrow->mapToScene({0, 0}).x(), 16 + 608 - 16 - 24);
    EXPECT_DOUBLE_EQ(within(QStringLiteral("sideSlideAbout"), QStringLiteral("tapItemPressable"))
                         ->property("pressedOpacity")
                         .toDouble(),
                     0.72);
    const QImage frame = bench.grab(QStringLiteral("signed_in"));
    const QPointF corner = card->mapToScene({0, 0});
    // The point lies 300 in and 4 down from the card's corner, well past the rounding of 14 and
    // above the line of text, so it shows the card's own fill in the rendered frame.
    EXPECT_TRUE(test::ScreenBench::hasPixel(frame, (corner + QPointF(300, 4)).toPoint(), 0xFFFFFFFF));
    EXPECT_TRUE(bench.hasText(QStringLiteral("sideSlideEmail"), {.text = QStringLiteral("a@b.example")}));

    // "About" clears the dot and opens the About page.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(card));
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/aboutPage"); }));
}

// Keys alone reach every row of the drawer, each with its ring whole, and Space on a row
// does what a tap does; the picture is a stop only where a tap on it opens something.
struct DrawerKeysCase {
    // Becomes the test's suffix, where GoogleTest accepts letters, digits and underscores.
    const char* name;
    bool signedIn;
    // Object names in the order Tab is expected to visit them. About has to come last, because the
    // test tabs on to the last stop and presses Space there.
    std::vector<const char*> stops;
};

class DrawerKeys : public SideSlidePageTest, public ::testing::WithParamInterface<DrawerKeysCase> {};

TEST_P(DrawerKeys, TabReachesEveryRowAndSpaceOnAboutOpensIt) {
    if (GetParam().signedIn) {
        signIn("bob", 3);
        users.restoreCachedUserInfo();
    }
    show();
    std::vector<QQuickItem*> stops;
    for (const char* name : GetParam().stops) {
        QQuickItem* stop = bench.item(QString::fromLatin1(name));
        ASSERT_TRUE(stop) << name;
        // A row card takes the keyboard on its pressable.
        if (auto* pressable = stop->findChild<QQuickItem*>(QStringLiteral("tapItemPressable"))) stop = pressable;
        stops.push_back(stop);
    }
    EXPECT_TRUE(test::tabsWalk(bench.window(), stops));
    // Starts from wherever the walk left the keyboard and tabs on until About has it.
    for (QQuickItem* stop = bench.window().activeFocusItem(); stop != stops.back();
         stop = bench.window().activeFocusItem()) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
        // Without this check a focus that no longer moves would keep the loop running for ever.
        ASSERT_TRUE(bench.window().activeFocusItem() != stop) << "Tab moved nothing";
    }
    bench.grab(QStringLiteral("about_by_keys"));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/aboutPage"); }));
}

// Signed out there are four stops, beginning with the sign-in row; signed in there are five,
// because the picture and the user row each take the keyboard.
INSTANTIATE_TEST_SUITE_P(
    SignedInOrOut, DrawerKeys,
    ::testing::Values(DrawerKeysCase{"signed_out", false,
                                     {"sideSlideSignIn", "sideSlideDevicesCard", "sideSlideAdvancedSettings",
                                      "sideSlideAbout"}},
                      DrawerKeysCase{"signed_in", true,
                                     {"sideSlideAvatar", "sideSlideUser", "sideSlideDevicesCard",
                                      "sideSlideAdvancedSettings", "sideSlideAbout"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
