// The real `lumvale` on an X display of its own (Xvfb), in a fresh home, looked at as a
// user sees it: screen grabs taken by another program. With no control plane to reach,
// the splash leads to the welcome screen, in an 800 x 620 window centred on the screen;
// once the welcome was shown, the splash leads to the code page over the stand-ins.
// Grabs are kept.
#include "tests/e2e/client_process.h"
#include "tests/e2e/standins_run.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"
#include "tests/support/built_programs.h"
#include "tests/support/xvfb_display.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr QSize kScreen{1280, 800};
// Where a centred 800 x 620 window lies on that screen.
constexpr QPoint kWindow{(1280 - 800) / 2, (800 - 620) / 2};

class RealClientWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
        if (!test::XvfbDisplay::available()) GTEST_SKIP() << "no Xvfb";
        display = xvfb.start(kScreen);
        ASSERT_FALSE(display.isEmpty());
        client.environment.insert(QStringLiteral("DISPLAY"), display);
        client.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    void TearDown() override {
        client.end();
        xvfb.stop();
    }

    // The screen as it is now; null when it cannot be grabbed.
    QImage grabScreen() {
        const QString file = grabs.filePath(QStringLiteral("screen.png"));
        QProcess grabber;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        grabber.setProcessEnvironment(environment);
        grabber.start(test::xScreenGrab(), {file});
        if (!grabber.waitForFinished(30000) || grabber.exitCode() != 0) return {};
        return QImage(file);
    }
    // Grabs until `shows` holds for the screen (or the limit passes); keeps the last grab.
    template <class Shows>
    bool screenShows(const QString& name, Shows shows) {
        QImage screen;
        const bool shown = test::runUntil([&] {
            screen = grabScreen();
            return !screen.isNull() && shows(screen);
        }, test::ClientProcess::kLimit);
        if (!screen.isNull()) test::ScreenBench::keep(screen, QStringLiteral("RealClientWindowTest.") + name);
        return shown;
    }
    // A point of the window, in screen coordinates.
    static QPoint at(int x, int y) { return kWindow + QPoint(x, y); }
    static bool isBlue(QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 80; }
    // The welcome's blue ready button, 311 x 48 with its top left at 244,454 of the window.
    static bool showsWelcome(const QImage& screen) {
        return isBlue(screen.pixel(at(260, 478))) && isBlue(screen.pixel(at(540, 478))) && !isBlue(screen.pixel(at(400, 520)));
    }

    test::XvfbDisplay xvfb;
    QString display;
    QTemporaryDir grabs;
    test::ClientProcess client;
};

// The window's frame on the screen: outside it the bare screen, inside it drawn.
void expectCentredWindow(const QImage& screen) {
    const QRgb bare = screen.pixel(2, 2);
    EXPECT_EQ(screen.pixel(kWindow.x() - 2, kWindow.y() + 300), bare);
    EXPECT_EQ(screen.pixel(kWindow.x() + 802, kWindow.y() + 300), bare);
    EXPECT_EQ(screen.pixel(kWindow.x() + 400, kWindow.y() - 2), bare);
    EXPECT_EQ(screen.pixel(kWindow.x() + 400, kWindow.y() + 622), bare);
    EXPECT_NE(screen.pixel(kWindow.x() + 2, kWindow.y() + 300), bare);
    EXPECT_NE(screen.pixel(kWindow.x() + 797, kWindow.y() + 617), bare);
}

TEST_F(RealClientWindowTest, WithNoControlPlaneTheSplashLeadsToTheWelcome) {
    client.start();
    EXPECT_TRUE(screenShows(QStringLiteral("welcome"), showsWelcome)) << client.report();
    expectCentredWindow(grabScreen());
}

// A fresh home reaches the code page straight from the splash only when the guest token
// and the joined networks arrive within the splash's fixed 3 s, which a sanitized build
// on a loaded machine does not promise; once the welcome was shown, the splash leads to
// the code page whatever the timing, and the stand-ins' empty network list keeps it there.
TEST_F(RealClientWindowTest, OnceTheWelcomeWasShownTheSplashLeadsToTheCodePageOverTheStandins) {
    client.start();
    ASSERT_TRUE(screenShows(QStringLiteral("welcomeBeforeTheCodePage"), showsWelcome)) << client.report();
    QFile preferences(client.dataFolder() + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(test::runUntil([&] {
        preferences.close();
        return preferences.open(QIODevice::ReadOnly) && preferences.readAll().contains("launch_welcome_shown\":\"true");
    }));
    client.end();

    test::StandinsRun standins;
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), standins.start());
    client.start();
    // The eight white code cells, in two groups of four around the dash, on the page's
    // tinted background.
    EXPECT_TRUE(screenShows(QStringLiteral("codePage"), [](const QImage& screen) {
        const auto white = [&](int x) { return screen.pixel(at(x, 242)) == qRgb(255, 255, 255); };
        return std::ranges::all_of(std::array{233, 279, 325, 371, 428, 474, 520, 566}, white) &&
               !white(256) && !white(399);
    })) << client.report();
    // The code page asks the stand-ins' update server once its first frame has shown (the
    // guest session's requests may still be cut short by the splash's end under load).
    EXPECT_TRUE(test::runUntil([&] {
        return client.log().contains("interface: /app/Lumvale/app_version.json\nmethod: GET\nstatusCode: 200");
    }, test::ClientProcess::kLimit)) << client.report();
    expectCentredWindow(grabScreen());
}

}  // namespace
