// The keyboard guard over a page: a field handed the keyboard by the page takes it at
// once when nothing covers the page, and otherwise only once the cover has closed (the
// side menu, a dialog, a page above), while a key typed meanwhile goes to the cover. And
// the side menu's own give-back as it closes, also while another window is active.
#include "tests/app/widgets/keyboard/another_window.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/page_slides.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

class KeyboardGuardTest;

struct GuardCover {
    const char* name;
    void (KeyboardGuardTest::*open)();
};
void PrintTo(const GuardCover& row, std::ostream* out) { *out << row.name; }

class KeyboardGuardTest : public ShellScreenTest, public ::testing::WithParamInterface<GuardCover> {
public:
    // The page keeps the keyboard on "other" until it hands it to "field" itself.
    static constexpr const char* kPage = R"(Item {
        id: page
        objectName: "page"
        property bool menuOpen: false
        function handToField() { guard.handTo(field) }
        KeyboardGuard { id: guard }
        TextInput { id: field; objectName: "field"; width: 100; height: 30 }
        TextInput { objectName: "other"; focus: true; y: 40; width: 100; height: 30 }
        Loader {
            anchors.fill: parent
            active: page.menuOpen
            sourceComponent: CustomModalDrawer {
                onClose: page.menuOpen = false
                TextInput { objectName: "coverField"; focus: true; width: 100; height: 30 }
            }
        }
    })";
    static constexpr const char* kCover = R"(Rectangle {
        color: "white"
        TextInput { objectName: "coverField"; focus: true; width: 100; height: 30 }
    })";

    void openSideMenu() { bench.item(QStringLiteral("page"))->setProperty("menuOpen", true); }
    void openDialog() {
        navigator.push(NewRoute{.name = QStringLiteral("/dialog"), .view = viewUrl(kCover), .kind = RouteKind::dialog});
    }
    void openPageAbove() { navigator.push(NewRoute{.name = QStringLiteral("/above"), .view = viewUrl(kCover)}); }

    bool hasKeyboard(const char* name) {
        const QQuickItem* focused = bench.window().activeFocusItem();
        return focused && focused == bench.item(QString::fromLatin1(name));
    }
    QString text(const char* name) { return bench.item(QString::fromLatin1(name))->property("text").toString(); }
    void type(char letter) { QTest::keyClick(&bench.window(), letter); }
};

TEST_P(KeyboardGuardTest, TheFieldTakesTheKeyboardOnlyOnceNothingCoversThePage) {
    ASSERT_TRUE(loadShell(kPage));
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("other"); }));
    const GuardCover& cover = GetParam();
    if (cover.open) {
        (this->*cover.open)();
        ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("coverField"); }));
        advance(350);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
    }

    QMetaObject::invokeMethod(bench.item(QStringLiteral("page")), "handToField");
    if (cover.open) {
        EXPECT_TRUE(hasKeyboard("coverField")) << "the field took the keyboard from the cover";
        type('x');
        EXPECT_EQ(text("coverField"), QStringLiteral("x"));
        EXPECT_EQ(text("field"), QString());
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
        advance(350);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("coverField")) == nullptr; }))
            << "Escape closed the cover";
    }
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("field"); }));
    type('y');
    EXPECT_EQ(text("field"), QStringLiteral("y"));
    EXPECT_EQ(text("other"), QString());
}

INSTANTIATE_TEST_SUITE_P(Covers, KeyboardGuardTest,
                         ::testing::Values(GuardCover{"Nothing", nullptr},
                                           GuardCover{"TheSideMenu", &KeyboardGuardTest::openSideMenu},
                                           GuardCover{"ADialog", &KeyboardGuardTest::openDialog},
                                           GuardCover{"APageAbove", &KeyboardGuardTest::openPageAbove}),
                         [](const auto& info) { return std::string(info.param.name); });

// The side menu gives the keyboard back to where it was when its close ends, also when
// the person has turned to another window by then: it is there once they are back.
TEST_F(KeyboardGuardTest, TheSideMenuGivesTheKeyboardBackAlsoWhileAnotherWindowIsActive) {
    ASSERT_TRUE(loadShell(kPage));
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("other"); }));
    openSideMenu();
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("coverField"); }));
    advance(350);
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    test::AnotherWindow mail;
    ASSERT_NO_FATAL_FAILURE(mail.turnTo(bench.window()));
    advance(350);
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("coverField")) == nullptr; })) << "the menu closed";
    ASSERT_NO_FATAL_FAILURE(mail.turnBack(bench.window()));
    EXPECT_TRUE(test::runUntil([&] { return hasKeyboard("other"); })) << "the keyboard is not back where it was";
}

}  // namespace
}  // namespace lumvale
