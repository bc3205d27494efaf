// The list card, the code-cell row, the clear suffix, the layout helpers and the spinner.
#include "app/widgets/responsive.h"
#include "tests/app/widgets/widget_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/stepped_animations.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Loads small QML scenes into the bench window and checks the controls by item properties, scene
// geometry and pixels of a grabbed frame. Clicks and keys go to the window, and what a handler
// receives comes back as a property of the wrapping item. The expected positions follow from the
// sizes written in each scene, so a change to one usually needs a change to the other.
TEST_F(WidgetScreenTest, CardIsSixtyPerRowPlusSixtyForATitleAndReportsTheTappedRow) {
    bench.window().resize(320, 300);
    ASSERT_TRUE(load(R"(
        Rectangle {
            width: 320; height: 300; color: "#f5fafd"
            property var tapped: []
            Column {
                width: 300; x: 10; spacing: 0
                CardWidgt {
                    objectName: "plain"
                    rows: [{title: "Version", subTitle: "1.0.3"}, {title: "Updates", isShowRed: true}, {title: "Licences"}]
                    onTap: (index, title) => parent.parent.tapped = [index, title]
                }
            }
            CardWidgt { objectName: "titled"; width: 300; rows: [{}, {}, {}]; title: "About" }
        }
    )"));
    // Three rows of 60 give 180; the title adds a further 60 to the other card.
    EXPECT_EQ(bench.item(QStringLiteral("plain"))->height(), 180);
    EXPECT_EQ(bench.item(QStringLiteral("titled"))->height(), 240);
    // The titled card is declared later and overlaps the plain one, so it would cover the pixels
    // and the row examined next.
    bench.item(QStringLiteral("titled"))->setVisible(false);
    const QImage grab = bench.grab(QStringLiteral("three_rows"));
    // The divider above the first row, and the white card beneath it.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(150, 0), 0xFFEEEEF0));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(150, 3), 0xFFFFFFFF));

    // A height of 90 falls in the second row, which spans 60 to 120, so the handler gets index 1.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(150, 90));
    // Two parents up from the card, past the Column, is the Rectangle that owns tapped.
    const QVariantList tapped = bench.item(QStringLiteral("plain"))->parentItem()->parentItem()->property("tapped").toList();
    EXPECT_EQ(tapped, (QVariantList{1, QStringLiteral("Updates")}));
}

// A row's cell count and width, with the dash position and cell width that should come out of
// them.
struct CodeRowCase {
    const char* name;
    int cells;
    double width;
    std::optional<double> dashX;  // none: no dash
    double cellWidth;
};

// The parameter comes through WithParamInterface because the base is already a gtest fixture;
// TestWithParam would bring in a second Test base.
class CodeInputRowTest : public WidgetScreenTest, public ::testing::WithParamInterface<CodeRowCase> {};

TEST_P(CodeInputRowTest, PutsTheDashBetweenTheHalves) {
    const CodeRowCase& c = GetParam();
    // The cells are created at run time because their number differs by case. The first arg fills
    // %1, the row's width, and the second fills %2, the count.
    ASSERT_TRUE(load(QStringLiteral(R"(
        Item {
            width: 320; height: 120
            CodeInputRow {
                objectName: "row"; width: %1; height: 40; separatorKey: "hub-access-code-separator"
                Component.onCompleted: {
                    const made = []
                    for (let i = 0; i < %2; ++i)
                        made.push(Qt.createQmlObject('import QtQuick; Rectangle { color: "#ffe4f2f1"; objectName: "cell' + i
                                                      + '"; readonly property alias input: field; TextInput { id: field } }', this))
                    cells = made
                }
            }
        }
    )").arg(c.width).arg(c.cells).toUtf8()));
    // The dash is looked up by the separatorKey given to the row. It has to exist for a single
    // cell too, where it is merely invisible.
    const QQuickItem* dash = bench.item(QStringLiteral("hub-access-code-separator"));
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->isVisible(), c.dashX.has_value());
    if (c.dashX) {
        EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-access-code-separator"), QRectF(*c.dashX, 19, 7, 1)));
        EXPECT_EQ(dash->property("color").value<QColor>().rgba(), 0x7314171Cu);
        // The cell after the dash starts 4 beyond it.
        const QQuickItem* next = bench.item(QStringLiteral("cell%1").arg(c.cells / 2));
        // The 11 is the dash's width of 7 plus the gap of 4. Halving rounds down, so with seven
        // cells the one after the dash is cell3.
        EXPECT_EQ(next->x(), *c.dashX + 11);
    }
    EXPECT_EQ(bench.item(QStringLiteral("cell0"))->width(), c.cellWidth);
    // The last cell ends exactly at the row's width, so cells, gaps and dash leave no remainder.
    EXPECT_EQ(bench.item(QStringLiteral("cell%1").arg(c.cells - 1))->x() + c.cellWidth, c.width);
    bench.grab(QString::fromUtf8(c.name));
}

// Cells are 4 apart, so eight cells of 34 advance by 38 and the dash starts at 4 × 38 = 152. The
// second half starts at 163, and its last cell ends at 163 + 3 × 38 + 34 = 311. With seven cells
// the smaller half comes first: the dash is at 3 × 34 = 102. A single cell takes the whole 50.
INSTANTIATE_TEST_SUITE_P(Cells, CodeInputRowTest,
                         ::testing::Values(CodeRowCase{"eight", 8, 311, 4 * 38.0, 34},
                                           CodeRowCase{"seven", 7, 245, 3 * 34.0, 30},
                                           CodeRowCase{"one", 1, 50, std::nullopt, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetScreenTest, ClearSuffixFollowsTheTextAndReportsTheClearOnce) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 320; height: 120
            property var reports: []
            TextInput { id: field; objectName: "field"; width: 200; height: 40; font.pixelSize: 16 }
            InputClearSuffix {
                objectName: "suffix"; x: 200; field: field
                onChanged: (text) => parent.reports = parent.reports.concat([text])
                Rectangle { objectName: "eye"; width: 30; height: 40; color: "gray" }
            }
        }
    )"));
    QQuickItem* field = bench.item(QStringLiteral("field"));
    QQuickItem* clear = bench.item(QStringLiteral("clearButton"));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("eye"))->isVisible());

    // The typed keys are meant for the field, so it takes active focus first.
    field->forceActiveFocus();
    typeText(QStringLiteral("ab"));
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("clearButton"), QRectF(200, 0, 40, 40)));
    bench.grab(QStringLiteral("with_text"));
    // Emptying the field by keyboard hides the button as well, but must not count as a clear in
    // the reports checked at the end.
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("eye"))->isVisible());

    typeText(QStringLiteral("cd"));
    // Inside the button, which spans 200 to 240 across and 0 to 40 down.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(220, 20));
    EXPECT_EQ(field->property("text").toString(), QString());
    // One entry holding the empty string: the button's clear was reported once with the resulting
    // text, and neither typing nor Backspace was.
    EXPECT_EQ(field->parentItem()->property("reports").toStringList(), QStringList{QString()});
}

TEST_F(WidgetScreenTest, ClearSuffixWithoutTextOrTrailingTakesNoSpace) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 320; height: 120
            TextInput { id: field; width: 200; height: 40 }
            InputClearSuffix { objectName: "suffix"; field: field }
        }
    )"));
    // With nothing to show the suffix shrinks to zero both ways, so it leaves no gap beside the
    // field.
    EXPECT_EQ(bench.item(QStringLiteral("suffix"))->width(), 0);
    EXPECT_EQ(bench.item(QStringLiteral("suffix"))->height(), 0);
}

TEST_F(WidgetScreenTest, ResponsiveBuilderGivesPcAtEverySize) {
    EXPECT_EQ(deviceTypeText(DeviceType::pc), QStringLiteral("DeviceType.pc"));
    EXPECT_EQ(deviceTypeText(DeviceType::padH), QStringLiteral("DeviceType.padH"));
    for (const QSize size : {QSize(300, 200), QSize(1920, 1080)}) {
        // Resized before loading, so the builder is created at the size under test.
        bench.window().resize(size);
        ASSERT_TRUE(load(R"(
            Item {
                ResponsiveBuilder {
                    objectName: "responsive"
                    builder: Component { Item { objectName: "built"; property int deviceType: -1 } }
                }
            }
        )"));
        // The built item starts at -1, so this value has to come from the builder.
        EXPECT_EQ(bench.item(QStringLiteral("built"))->property("deviceType").toInt(), int(DeviceType::pc));
    }
}

TEST_F(WidgetScreenTest, ResponsiveContentInsetsAndCentresUnderAMaximumWidth) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 320; height: 120
            ResponsiveContent {
                width: 320; height: 120; inset: ({left: 10, top: 20, right: 0, bottom: 0})
                Rectangle { objectName: "insetOnly"; width: 30; height: 30; color: "red" }
            }
            ResponsiveContent {
                width: 320; height: 120; maxWidth: 200
                Rectangle { objectName: "limited"; anchors.fill: parent; color: "#2000ff00" }
            }
            Item {
                objectName: "reader"
                property real windowWidth: ResponsiveScope.width
                property bool desktop: ResponsiveScope.isDesktop
            }
        }
    )"));
    // The child keeps its own 30 × 30 and is only shifted by the left and top insets.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("insetOnly"), QRectF(10, 20, 30, 30)));
    // A limit of 200 in a width of 320 leaves 120, split into 60 on each side.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("limited"), QRectF(60, 0, 200, 120)));
    QQuickItem* reader = bench.item(QStringLiteral("reader"));
    EXPECT_EQ(reader->property("windowWidth").toDouble(), 320);
    EXPECT_TRUE(reader->property("desktop").toBool());
    bench.window().resize(400, 120);
    // Polled, as the resize need not reach the scope's binding at once.
    EXPECT_TRUE(test::runUntil([&] { return reader->property("windowWidth").toDouble() == 400; }));
    bench.grab(QStringLiteral("inset_and_limited"));
}

TEST_F(WidgetScreenTest, HalfRingSpinnerTurnsOncePerPeriod) {
    // Set up before the scene loads, so the spinner's animation starts under the test's steps.
    test::SteppedAnimations animations;
    ASSERT_TRUE(load(R"(
        Item { width: 320; height: 120; HalfRingSpinner { objectName: "spinner"; x: 10; y: 10 } }
    )"));
    QQuickItem* spinner = bench.item(QStringLiteral("spinner"));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("spinner"), QRectF(10, 10, 20, 20)));
    EXPECT_EQ(spinner->property("color").value<QColor>().rgba(), 0x7314171Cu);
    const QImage grab = bench.grab(QStringLiteral("start"));
    // The right half of the ring is drawn, the left half is not.
    EXPECT_NE(grab.pixel(28, 19), 0xFFFFFFFFu);
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(11, 19), 0xFFFFFFFF));
    // One turn takes 1200 ms: 300 is a quarter, 90 degrees, and the next 900 complete the circle,
    // where the rotation reads 0 again.
    animations.step(300);
    EXPECT_DOUBLE_EQ(spinner->rotation(), 90);
    animations.step(900);
    EXPECT_DOUBLE_EQ(spinner->rotation(), 0);
}

}  // namespace
}  // namespace lumvale
