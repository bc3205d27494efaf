// The bench's checks fail with a message that names the point, the expected and the found value.
#include "tests/support/screen_bench.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Each test gets a new bench showing the same scene, already grabbed, so the tests only compare
// known positions and colours with right or wrong expectations.
class ScreenBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a scene.
        ASSERT_TRUE(bench.load(R"(
            import QtQuick
            Item {
                Rectangle { objectName: "box"; x: 10; y: 20; width: 40; height: 30; color: "#3366cc" }
                Text { objectName: "label"; x: 0; y: 60; text: "Hi"; font.pixelSize: 14; font.weight: Font.Bold; color: "#112233" }
            }
        )"));
        grab = bench.grab(QStringLiteral("scene"));
    }

    // message() returns a C string; as a std::string it is compared by its characters and not by
    // its address.
    static std::string messageOf(const ::testing::AssertionResult& result) { return result.message(); }

    ScreenBench bench{QSize(100, 100)};
    QImage grab;
};

TEST_F(ScreenBenchTest, PassesWhatWasDrawn) {
    EXPECT_EQ(grab.size(), QSize(100, 100));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("box"), QRectF(10, 20, 40, 30)));
    // (30,35) is the centre of the box, away from its edges; (5,5) lies outside both items and
    // shows the window's white.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(30, 35), 0xFF3366CC));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(5, 5), 0xFFFFFFFF));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Hi"), 14, QFont::Bold, 0xFF112233}));
}

TEST_F(ScreenBenchTest, FailsAWrongColourSizeOrTextNamingWhatItFound) {
    const auto pixel = ScreenBench::hasPixel(grab, QPoint(30, 35), 0xFFFF0000);
    EXPECT_FALSE(pixel);
    EXPECT_EQ(messageOf(pixel), "pixel (30,35): expected 0xFFFF0000, found 0xFF3366CC");

    const auto size = bench.hasGeometry(QStringLiteral("box"), QRectF(10, 20, 40, 31));
    EXPECT_FALSE(size);
    EXPECT_EQ(messageOf(size), "item box at (10,20 40x31) expected, found (10,20 40x30)");

    // Size, weight and colour are left unset, so only the text can fail.
    const auto text = bench.hasText(QStringLiteral("label"), {QStringLiteral("Ho")});
    EXPECT_FALSE(text);
    EXPECT_EQ(messageOf(text), "text label: expected \"Ho\", found \"Hi\"");

    // The unset weight is skipped and the text and size match, so the check gets as far as the
    // colour, which differs by one in blue.
    const auto colour = bench.hasText(QStringLiteral("label"), {QStringLiteral("Hi"), 14, std::nullopt, 0xFF112234});
    EXPECT_FALSE(colour);
    EXPECT_EQ(messageOf(colour), "text label: expected colour 0xFF112234, found 0xFF112233");

    EXPECT_FALSE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Hi"), 15}));
    EXPECT_FALSE(bench.hasGeometry(QStringLiteral("missing"), QRectF()));
    // The grab is 100 wide, so x = 100 is the first column outside it.
    EXPECT_FALSE(ScreenBench::hasPixel(grab, QPoint(100, 0), 0xFFFFFFFF));
}

}  // namespace
}  // namespace test
