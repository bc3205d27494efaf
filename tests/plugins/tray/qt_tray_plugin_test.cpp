// The tray plug-in where the system has no tray host (offscreen, as in CI): the set-up
// fails with an error and nothing else breaks.
#include "plugins/tray/qt_tray_plugin.h"

#include "tests/support/run_loop.h"
#include "tests/support/source_paths.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST(QtTrayPluginTest, WithoutATrayHostTheSetUpFailsAndTheRestStaysQuiet) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray host";
    QtTrayPlugin tray;
    const auto icon = tray.setIcon(test::sourcePath(QStringLiteral("app/asset/tray_icon/tray_icon.ico")).toStdString());
    ASSERT_TRUE(test::runUntilComplete(icon));
    EXPECT_TRUE(icon.hasError());
    const auto toolTip = tray.setToolTip("Lumvale");
    ASSERT_TRUE(test::runUntilComplete(toolTip));
    EXPECT_TRUE(toolTip.hasError()) << "no icon to carry it";
    tray.popUpContextMenu();
    const auto destroyed = tray.destroy();
    ASSERT_TRUE(test::runUntilComplete(destroyed));
    EXPECT_FALSE(destroyed.hasError());
}

}  // namespace
}  // namespace lumvale
