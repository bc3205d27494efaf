// The controls that are Tab stops and show a tip under the pointer show it too while the
// keyboard is on them, and put it away when the keyboard leaves; under the pointer they
// keep their way: the tip comes on hover, and a click keeps it or puts it away as before.
// The tip never covers the keyboard's ring.
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

struct TipCase {
    const char* name;
    // The control's view, as its screen holds it (QML).
    const char* view;
    const char* control;
    const char* tip;
    // The tip after a click with the pointer resting on the control, if it stays.
    const char* tipAfterClick;
};

class KeyboardTipTest : public ShellScreenTest, public ::testing::WithParamInterface<TipCase> {
protected:
    // The control's view above a stop of its own, where the keyboard goes on to.
    void show() {
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        ASSERT_TRUE(load(QStringLiteral(R"(
            import QtQuick.Controls
            Column {
                width: 400; height: 600
                %1
                OxPressable {
                    objectName: "elsewhere"; width: 40; height: 40
                    keyboardStop: true
                    tapAction: () => {}
                }
            })")
                             .arg(QLatin1String(GetParam().view))
                             .toUtf8()));
        names = qmlContext(bench.item(QStringLiteral("elsewhere")));
        control = bench.item(QString::fromLatin1(GetParam().control));
        ASSERT_TRUE(control);
    }
    // Read with the names this test imports: the control's own file need not import the tip.
    QVariant attached(const char* name) const {
        return QQmlProperty(control, QString::fromLatin1(name), names).read();
    }
    bool tipShown() const { return attached("ToolTip.visible").toBool(); }
    QString tipText() const { return attached("ToolTip.text").toString(); }
    QQuickItem* focused() { return bench.window().activeFocusItem(); }
    static QRectF sceneRectOf(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    // Where the shown tip is drawn, in the window.
    QRectF tipDrawn() const {
        const auto* tip = attached("ToolTip.toolTip").value<QObject*>();
        return sceneRectOf(tip->property("contentItem").value<QQuickItem*>()->parentItem());
    }

    QQmlContext* names = nullptr;
    QQuickItem* control = nullptr;
};

TEST_P(KeyboardTipTest, TheTipShowsWhileTheKeyboardIsOnTheControl) {
    show();
    for (int tabs = 0; tabs < 8 && focused() != control; ++tabs) QTest::keyClick(&bench.window(), Qt::Key_Tab);
    ASSERT_EQ(focused(), control);
    EXPECT_TRUE(tipShown()) << "Tab reaches the control";
    EXPECT_EQ(tipText(), QString::fromUtf8(GetParam().tip));
    EXPECT_FALSE(tipDrawn().intersects(sceneRectOf(control->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")))))
        << "the tip covers the ring";
    bench.grab(QStringLiteral("keys"));

    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    ASSERT_NE(focused(), control);
    EXPECT_FALSE(tipShown()) << "the keyboard has left";

    const QPoint onControl = ScreenBench::centreOf(control);
    QTest::mouseMove(&bench.window(), onControl);
    EXPECT_TRUE(test::runUntil([&] { return tipShown(); })) << "the pointer rests on the control";
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, onControl);
    if (const char* after = GetParam().tipAfterClick) {
        EXPECT_TRUE(tipShown()) << "a click keeps the tip";
        EXPECT_EQ(tipText(), QString::fromUtf8(after));
    } else {
        EXPECT_FALSE(tipShown()) << "a click puts the tip away";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, KeyboardTipTest,
    ::testing::Values(
        // The connected page's exit-IP eye toggles in place and tells the new state.
        TipCase{"exit_ip_eye",
                R"(HubNetworkSummaryCard {
                       width: 343; exitIp: "203.0.113.7"; networkName: "Home"
                       toggleIpVisibilityAction: () => isExitIpVisible = !isExitIpVisible
                   })",
                "hub-network-ip-visibility", "Show IP address", "Hide IP address"},
        // Advanced Settings' information button opens a dialog over the page.
        TipCase{"visible_on_lan_information", "AccessModeCard { width: 343 }", "advanced-settings-lan-info",
                "Visible on LAN", nullptr},
        // The log viewer's "File Path" shows the path; a click opens nothing.
        TipCase{"log_file_path",
                R"(LogShowPage {
                       width: 400; height: 200
                       controller: QtObject {
                           property string logFilePath: "/home/ann/logan.log"
                           property var logLines: []
                           function copyPath() {}
                       }
                   })",
                "logShowFilePathKeys", "/home/ann/logan.log", "/home/ann/logan.log"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
