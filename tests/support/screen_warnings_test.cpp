// A screen's warning fails the test that was running, with the warning's own text; Qt's
// messages about the machine do not.
#include "tests/support/screen_bench.h"

#include <QLoggingCategory>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace test {
namespace {

struct WarningView {
    const char* name;
    const char* qml;
    const char* warning;
};

class ScreenWarningTest : public ::testing::TestWithParam<WarningView> {
protected:
    ScreenBench bench{QSize(100, 100)};
};

TEST_P(ScreenWarningTest, FailsTheRunningTestWithItsText) {
    EXPECT_NONFATAL_FAILURE(bench.load(GetParam().qml), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ScreenWarningTest,
    ::testing::Values(WarningView{"BindingLoop", "import QtQuick\nItem { width: height + 1; height: width }",
                                  "Binding loop detected for property"},
                      WarningView{"FailedBinding", "import QtQuick\nItem { property QtObject gone: null; property int size: gone.size }",
                                  "View.qml:2: TypeError: Cannot read property 'size' of null"},
                      WarningView{"ConsoleWarning", "import QtQuick\nItem { Component.onCompleted: console.warn(\"the view's own\") }",
                                  "the view's own"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a platform plug-in or an image reader says of the machine or of a file is no fault
// of a screen.
TEST(ScreenWarnings, LeaveQtsOtherMessagesAlone) {
    const QLoggingCategory imageReader("qt.gui.imageio.jpeg");
    qCWarning(imageReader) << "Unsupported marker type 0x20";
    qWarning("This plugin does not support setting window opacity");
}

}  // namespace
}  // namespace test
