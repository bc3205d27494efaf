/*
 * Runs the host's window inside the test process, with a test application loaded from a temporary
 * data folder, and checks its start, its channels and its end. The fixture names the record file
 * in an environment variable and supplies a platform with one fixed LAN address and a temporary
 * storage folder. Tests that use it create the window, run the event loop until the application's
 * record is complete, then look at the recorded lines or close the window. The last test goes
 * without the fixture and expects creation to fail for each broken application.
 */
#include "runner/host_window.h"

#include "runner/linux/private_directory.h"
#include "tests/runner/host_test_support.h"
#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

// The host's window with the test application loaded in-process, and a
// scripted platform behind its channels.
class HostWindowTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the folder already has its path, and the
    // variable is set before a test creates its window.
    HostWindowTest() { qputenv("LUMVALE_TEST_APP_RECORD", folder.recordFile().toUtf8()); }
    ~HostWindowTest() override { qunsetenv("LUMVALE_TEST_APP_RECORD"); }

    HostPlatform platform() {
        HostPlatform platform;
        platform.collectLanAddresses = [](std::vector<LanAddressEntry>& entries) {
            entries = {{"192.168.3.4", 24, "eth0", ""}};
            return 0u;
        };
        // Keeps the native storage functions and replaces only the folder they work in, so that
        // the user's own data is not touched.
        platform.storage = NativeStoragePlatform();
        // Captures the fixture, not the local `platform`, which is gone once this method returns.
        platform.storage.userDataFolder = [this] { return std::filesystem::path(storage.path().toStdString()); };
        return platform;
    }

    engine::EngineProject project() const { return engine::EngineProject(folder.dataFolder()); }

    test::HostFolder folder{test::testApp()};
    QTemporaryDir storage;
};

TEST_F(HostWindowTest, ShowsTheApplicationAfterItsFirstFrameAndServesTheHostChannels) {
    auto entryProject = project();
    entryProject.setEntrypointArguments({"--first", "two words"});
    HostWindow window(entryProject, platform());
    ASSERT_TRUE(window.CreateScaled(QStringLiteral("lumvale"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    EXPECT_EQ(window.title(), QStringLiteral("lumvale"));

    ASSERT_TRUE(test::runUntil([&] { return test::recordComplete(folder.recordedLines()); }));
    const QStringList lines = folder.recordedLines();
    // The two arguments come first, in the order given, and the entry line after them shows that
    // the window was still hidden at that point.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"arg --first", "arg two words", "entry shown=0"}));
    EXPECT_LT(lines.indexOf("frame"), lines.indexOf("shown 10,10,1280,720 lumvale")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("storage " + storage.path() + "/Lumvale/storage/installation"));
    EXPECT_TRUE(lines.contains("lan 1"));
    EXPECT_TRUE(lines.contains("case MissingPluginException"));
    EXPECT_TRUE(window.ShowNormal()) << "was visible before";

    window.resize(800, 600);
    // The view takes the new size while the event loop runs, so the test waits for it instead of
    // comparing at once.
    EXPECT_TRUE(test::runUntil([&] { return window.engine()->view().size() == QSizeF(800, 600); }));
}

TEST_F(HostWindowTest, DestroyingTheWindowReleasesTheEngineAndItsChannels) {
    HostWindow window(project(), platform());
    ASSERT_TRUE(window.CreateScaled(QStringLiteral("lumvale"), QPoint(10, 10), QSize(1280, 720)));
    ASSERT_TRUE(test::runUntil([&] { return test::recordComplete(folder.recordedLines()); }));
    window.close();
    // Closing is enough to release the engine: the window object itself lives on until the end of
    // the test.
    EXPECT_EQ(window.engine(), nullptr);
}

TEST(HostWindowStartTest, AMissingOrBrokenApplicationFailsTheWindow) {
    for (const auto& c : test::brokenApplications()) {
        test::HostFolder folder(c.library, c.content);
        HostWindow window{engine::EngineProject(folder.dataFolder())};
        EXPECT_FALSE(window.CreateScaled(QStringLiteral("lumvale"), QPoint(10, 10), QSize(1280, 720))) << c.name;
        EXPECT_EQ(window.engine(), nullptr) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
    }
}

}  // namespace
}  // namespace runner
