// The navigator's view draws its routes in stack order: a page pushed over a dialog
// shows above that dialog and its barrier, a dialog over that page above the page, and
// taking routes away shows what lies beneath again without rebuilding what stays.
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/page_slides.h"

#include <QPointer>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

constexpr QRgb kBarrier = 0x80000000;
constexpr QRgb kFirstPage = 0xFFFFFFFF;
constexpr QRgb kDialog = 0xFFCC3300;
constexpr QRgb kUpperPage = 0xFF3366CC;
constexpr QRgb kUpperDialog = 0xFF22AA44;
constexpr QRgb kHome = 0xFFEEDD11;

// A point inside the dialogs' squares, and one on their barrier only.
constexpr QPoint kInside(200, 300);
constexpr QPoint kBarrierOnly(20, 20);

class NavigatorViewTest : public ShellScreenTest {
protected:
    void SetUp() override { ASSERT_TRUE(loadShell()); }

    int pushDialog(const char* name, QRgb colour, bool barrierDismissible = false) {
        navigator.push(NewRoute{.name = QString::fromLatin1(name),
                                .view = viewUrl(square(name, colour)),
                                .kind = RouteKind::dialog,
                                .barrierColor = QColor::fromRgba(kBarrier),
                                .barrierDismissible = barrierDismissible});
        return navigator.top()->id();
    }
    int pushPage(const char* name, QRgb colour) {
        navigator.push(NewRoute{.name = QString::fromLatin1(name),
                                .view = viewUrl(plain(name, colour))});
        return navigator.top()->id();
    }
    // The window once every slide has ended.
    QImage settled() {
        EXPECT_TRUE(test::untilPagesSettled(bench.window(), animations));
        return bench.grab(QStringLiteral("stack_%1").arg(++_grabs));
    }
    // `inside` shows in the dialogs' square; around it, `page` shows plain or under the barrier.
    static ::testing::AssertionResult shows(const QImage& grab, QRgb inside, QRgb page, bool dimmed) {
        if (auto found = ScreenBench::hasPixel(grab, kInside, inside); !found) return found;
        if (!dimmed) return ScreenBench::hasPixel(grab, kBarrierOnly, page);
        // Half-black over the page, give or take the renderer's rounding.
        const QRgb seen = grab.pixel(kBarrierOnly);
        const auto near = [](int found, int base) { return std::abs(found - base * (255 - qAlpha(kBarrier)) / 255) <= 1; };
        if (near(qRed(seen), qRed(page)) && near(qGreen(seen), qGreen(page)) && near(qBlue(seen), qBlue(page))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the barrier spot shows " << test::argbText(seen).toStdString()
                                             << ", not the dimmed " << test::argbText(page).toStdString();
    }

    static QByteArray hex(QRgb colour) { return QColor::fromRgba(colour).name(QColor::HexArgb).toLatin1(); }
    // A page of one colour, and a dialog's square of one colour.
    static QByteArray plain(const char* name, QRgb colour) {
        return QByteArray("Rectangle { objectName: \"") + name + "\"; color: \"" + hex(colour) + "\" }";
    }
    static QByteArray square(const char* name, QRgb colour) {
        return QByteArray("Rectangle { objectName: \"") + name + "\"; x: 100; y: 200; width: 200; height: 200; color: \"" +
               hex(colour) + "\" }";
    }

private:
    int _grabs = 0;
};

TEST_F(NavigatorViewTest, EachRouteShowsAboveTheRoutesBeforeIt) {
    pushDialog("dialog", kDialog);
    EXPECT_TRUE(shows(settled(), kDialog, kFirstPage, true));

    pushPage("upperPage", kUpperPage);
    EXPECT_TRUE(shows(settled(), kUpperPage, kUpperPage, false)) << "the page covers the dialog and its barrier";

    pushDialog("upperDialog", kUpperDialog);
    EXPECT_TRUE(shows(settled(), kUpperDialog, kUpperPage, true));

    navigator.pop();
    EXPECT_TRUE(shows(settled(), kUpperPage, kUpperPage, false));
    navigator.pop();
    EXPECT_TRUE(shows(settled(), kDialog, kFirstPage, true)) << "the dialog shows again once the page has gone";

    // Nothing left above the dialog catches a click on its barrier.
    navigator.pop();
    pushDialog("dismissible", kDialog, true);
    pushPage("upperPage", kUpperPage);
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    navigator.pop();
    EXPECT_TRUE(shows(settled(), kDialog, kFirstPage, true));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, kBarrierOnly);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/first"));
}

TEST_F(NavigatorViewTest, ADialogTakenFromUnderAPageLeavesThatPageAsItWas) {
    const int dialog = pushDialog("dialog", kDialog);
    pushPage("upperPage", kUpperPage);
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
    const QPointer<QQuickItem> view = bench.item(QStringLiteral("upperPage"));
    ASSERT_TRUE(view);

    ASSERT_TRUE(navigator.removeRoute(dialog));
    EXPECT_TRUE(shows(settled(), kUpperPage, kUpperPage, false));
    EXPECT_EQ(bench.item(QStringLiteral("upperPage")), view.data()) << "not built anew";

    // Going back from it shows the first page, with no barrier left.
    navigator.pop();
    EXPECT_TRUE(shows(settled(), kFirstPage, kFirstPage, false));
}

TEST_F(NavigatorViewTest, ReplacingEveryRouteFromAPageOverADialogLeavesOnlyTheNewPage) {
    pushDialog("dialog", kDialog);
    pushPage("upperPage", kUpperPage);
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));

    navigator.pushAndRemoveAll(NewRoute{.name = QStringLiteral("/home"),
                                        .view = viewUrl(plain("home", kHome))});
    EXPECT_TRUE(shows(settled(), kHome, kHome, false));
    EXPECT_TRUE(test::runUntil([&] { return !bench.item(QStringLiteral("upperPage")) && !bench.item(QStringLiteral("dialog")); }));
}

}  // namespace
}  // namespace lumvale
