// The keyboard guard over a page: a field handed the keyboard by the page takes it at
// once when nothing covers the page, and otherwise only once the cover has closed (the
// side menu, a dialog, a page above) or the person is back from another window, while a
// key typed meanwhile goes to the cover. And the side menu's own give-back as it closes,
// also while another window is active.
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
    void (KeyboardGuardTest::*close)();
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
    void turnToAnotherWindow() { otherWindow.turnTo(bench.window()); }
    void closeByEscape() {
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
        advance(350);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("coverField")) == nullptr; }))
            << "Escape closed the cover";
    }
    void turnBack() { otherWindow.turnBack(bench.window()); }
    // The cover has the keyboard: the field opened over the page, or, while another window
    // is active, the window keeps its own keyboard where the person left it.
    bool coverHasKeyboard() {
        if (!bench.window().isActive()) return otherWindow.keptWhereLeft(bench.window());
        const QQuickItem* keyboard = test::windowKeyboard(bench.window());
        return keyboard && keyboard == bench.item(QStringLiteral("coverField"));
    }

    bool hasKeyboard(const char* name) {
        const QQuickItem* focused = bench.window().activeFocusItem();
        return focused && focused == bench.item(QString::fromLatin1(name));
    }
    QString text(const char* name) { return bench.item(QString::fromLatin1(name))->property("text").toString(); }
    void type(char letter) { QTest::keyClick(&bench.window(), letter); }

    test::AnotherWindow otherWindow;
};

TEST_P(KeyboardGuardTest, TheFieldTakesTheKeyboardOnlyOnceNothingCoversThePage) {
    ASSERT_TRUE(loadShell(kPage));
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("other"); }));
    const GuardCover& cover = GetParam();
    if (cover.open) {
        (this->*cover.open)();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(test::runUntil([&] { return coverHasKeyboard(); }));
        advance(350);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
    }

    QMetaObject::invokeMethod(bench.item(QStringLiteral("page")), "handToField");
    if (cover.open) {
        EXPECT_TRUE(coverHasKeyboard()) << "the field took the keyboard from the cover";
        const bool coverField = bench.item(QStringLiteral("coverField")) != nullptr;
        test::typeWhereTheKeyboardIs('x');
        if (coverField) {
            EXPECT_EQ(text("coverField"), QStringLiteral("x")) << "the key went to the cover";
        }
        EXPECT_EQ(text("field"), QString()) << "a key typed over the cover reached the field";
        (this->*cover.close)();
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_TRUE(test::runUntil([&] { return hasKeyboard("field"); }));
    type('y');
    EXPECT_EQ(text("field"), QStringLiteral("y"));
    EXPECT_EQ(text("other"), QString());
}

INSTANTIATE_TEST_SUITE_P(Covers, KeyboardGuardTest,
                         ::testing::Values(GuardCover{"Nothing", nullptr, nullptr},
                                           GuardCover{"TheSideMenu", &KeyboardGuardTest::openSideMenu,
                                                      &KeyboardGuardTest::closeByEscape},
                                           GuardCover{"ADialog", &KeyboardGuardTest::openDialog,
                                                      &KeyboardGuardTest::closeByEscape},
                                           GuardCover{"APageAbove", &KeyboardGuardTest::openPageAbove,
                                                      &KeyboardGuardTest::closeByEscape},
                                           GuardCover{"AnotherWindow", &KeyboardGuardTest::turnToAnotherWindow,
                                                      &KeyboardGuardTest::turnBack}),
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
    ASSERT_NO_FATAL_FAILURE(turnToAnotherWindow());
    advance(350);
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("coverField")) == nullptr; })) << "the menu closed";
    ASSERT_NO_FATAL_FAILURE(turnBack());
    EXPECT_TRUE(test::runUntil([&] { return hasKeyboard("other"); })) << "the keyboard is not back where it was";
}

}  // namespace
}  // namespace lumvale
