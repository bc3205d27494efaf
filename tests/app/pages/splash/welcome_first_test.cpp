// The welcome screen offscreen through the real navigator: its header, column, title and ready
// button as drawn (the same button colours in the dark theme), and the ready button,
// tapped or pressed by the keys, leaving the hub in code-entry mode as the only route.
#include "app/pages/connection/hub/enums.h"
#include "app/pages/splash/welcome_first/welcome_first_logic.h"
#include "app/routes/app_router.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

class WelcomeFirstScreenTest : public ShellScreenTest {
protected:
    // "Ready" opens the hub, whose objects these tests do not build.
    WelcomeFirstScreenTest() {
        bench.window().resize(800, 620);
        bench.plainViews().replace(QStringLiteral("StartPage.qml"), "plainHub");
    }

    void show() {
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        router.push(QStringLiteral("/welcomeFirstPage"));
        ASSERT_TRUE(load("Item { width: 800; height: 620; NavigatorView {} }"));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("readyButton")) != nullptr; }));
    }

    // The ready button's fill and label, sampled inside the button away from the label.
    void expectButtonColours(const QString& grabName) {
        const QImage frame = bench.grab(grabName);
        QQuickItem* button = bench.item(QStringLiteral("readyButton"));
        const QPointF corner = button->mapToScene(QPointF(0, 0));
        EXPECT_TRUE(test::ScreenBench::hasPixel(frame, (corner + QPointF(20, 24)).toPoint(), 0xFF5271EC));
        EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {.text = QStringLiteral("Ready!"), .pixelSize = 16,
                                                            .weight = 700, .color = 0xFFF5FAFD}));
    }

    // "Ready!" has left the hub in code-entry mode as the only route.
    void expectTheCodeEntryHubAlone() {
        ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/homePage"); }));
        ASSERT_EQ(navigator.stack().size(), 1u);
        EXPECT_EQ(navigator.currentArguments().toMap().value("pageUI").value<PageStatus>(), PageStatus::inputCode);
        EXPECT_FALSE(navigator.canPop());
    }

    AppRouter router{navigator,
                     {{QStringLiteral("WelcomeFirstLogic"),
                       [this](const QVariant&) { return std::make_unique<WelcomeFirstLogic>(router, buttonStyles); }}},
                     [] { return 800.0; }};
};

TEST_F(WelcomeFirstScreenTest, DrawsTheColumnTitleAndReadyButton) {
    show();
    QQuickItem* column = bench.item(QStringLiteral("welcomeColumn"));
    ASSERT_TRUE(column);
    EXPECT_DOUBLE_EQ(column->width(), 456);
    EXPECT_DOUBLE_EQ(column->mapToScene(QPointF(0, 0)).x(), (800 - 456) / 2.0);
    // The window header above it, with its drag area and window buttons.
    QQuickItem* header = bench.item(QStringLiteral("welcomeHeader"));
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->height(), 44);
    EXPECT_DOUBLE_EQ(column->mapToScene(QPointF(0, 0)).y(), 44);
    EXPECT_TRUE(bench.item(QStringLiteral("windowControls")));
    EXPECT_TRUE(bench.hasText(QStringLiteral("welcomeTitle"), {.text = QStringLiteral("Welcome to Lumvale"),
                                                               .pixelSize = 32, .weight = 700, .color = 0xE614171C}));
    QQuickItem* button = bench.item(QStringLiteral("readyButton"));
    ASSERT_TRUE(button);
    EXPECT_DOUBLE_EQ(button->width(), 311);
    EXPECT_DOUBLE_EQ(button->height(), 48);
    EXPECT_DOUBLE_EQ(button->property("look").value<UIButtonLook>().radius, 14);
    expectButtonColours(QStringLiteral("light"));

    // The dark theme changes the button not at all.
    auto storage = storage_test::memoryAppStorage();
    theme.onInit(&storage->settings());
    brightness.set(true);
    ASSERT_TRUE(theme.theme().isDark);
    expectButtonColours(QStringLiteral("dark"));
}

TEST_F(WelcomeFirstScreenTest, ReadyLeavesTheCodeEntryHubAsTheOnlyRoute) {
    show();
    QQuickItem* button = bench.item(QStringLiteral("readyButton"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button));
    expectTheCodeEntryHubAlone();
}

// Keys alone: Tab and Shift+Tab reach the window's minimise and close, then "Ready!", each
// with its ring whole, and Space, Enter or Return press "Ready!" as a tap does. Grab kept.
class WelcomeFirstKeysTest : public WelcomeFirstScreenTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(WelcomeFirstKeysTest, TabReachesReadyAndTheKeyPressesIt) {
    show();
    QQuickItem* button = bench.item(QStringLiteral("readyButton"));
    ASSERT_TRUE(button->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")));
    ASSERT_TRUE(test::tabsWalk(bench.window(), {bench.item(QString::fromLatin1(test::kWindowMinimise)),
                                                bench.item(QString::fromLatin1(test::kWindowClose)), button}));
    QTest::keyClick(&bench.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(bench.window().activeFocusItem(), button);
    bench.grab(QStringLiteral("ready_by_keys"));
    QTest::keyClick(&bench.window(), GetParam());
    expectTheCodeEntryHubAlone();
}

INSTANTIATE_TEST_SUITE_P(Keys, WelcomeFirstKeysTest, ::testing::Values(Qt::Key_Space, Qt::Key_Enter, Qt::Key_Return),
                         [](const auto& info) {
                             return std::string(info.param == Qt::Key_Space ? "space"
                                                : info.param == Qt::Key_Enter ? "enter"
                                                                               : "return");
                         });

}  // namespace
}  // namespace lumvale
