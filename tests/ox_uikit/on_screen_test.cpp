// Whether an item is drawn: visible with its ancestors in a shown window. An animation
// bound to it (the kit's spinner) stands still while its item is not drawn.
#include "ox_uikit/on_screen.h"
#include "tests/ox_uikit/kit_screen.h"
#include "tests/support/run_loop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace lumvale {
namespace {

// Puts a parent and a child item into a shown bench window and checks that OnScreen follows
// whether the child is drawn. SetUp finds both items and waits until the window is exposed.
// OnScreenHideTest then takes a HideCase, runs its hide step and its show step, and waits for
// shown() to turn false and then true again. The remaining tests cover objects that have no
// window, and the activity indicator, whose animation has to stop and restart with its visibility.
class OnScreenTest : public KitScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(load(R"(
            Item {
                width: 320; height: 120
                Item {
                    objectName: "parent"
                    Item { objectName: "item" }
                }
            }
        )"));
        item = bench.item(QStringLiteral("item"));
        parent = bench.item(QStringLiteral("parent"));
        // Exposure comes through window system events, so it is waited for. OnScreenHideTest
        // expects shown() to be true right after it makes an OnScreen.
        ASSERT_TRUE(test::runUntil([&] { return bench.window().isExposed(); }));
    }

    QQuickItem* item = nullptr;
    QQuickItem* parent = nullptr;
};

struct HideCase {
    const char* name;
    // Both steps get the items and the window as arguments, because the table is built before a
    // fixture has loaded them.
    std::function<void(QQuickItem* item, QQuickItem* parent, QQuickWindow& window)> hide;
    std::function<void(QQuickItem* item, QQuickItem* parent, QQuickWindow& window)> show;
};

class OnScreenHideTest : public OnScreenTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(OnScreenHideTest, IsShownUntilHiddenAndAgainOnceShown) {
    OnScreen onScreen(item);
    QSignalSpy changes(&onScreen, &OnScreen::shownChanged);
    EXPECT_TRUE(onScreen.shown());
    GetParam().hide(item, parent, bench.window());
    // Polls instead of checking at once, since hiding or minimising a window may only take effect
    // once events are processed.
    ASSERT_TRUE(test::runUntil([&] { return !onScreen.shown(); }));
    GetParam().show(item, parent, bench.window());
    ASSERT_TRUE(test::runUntil([&] { return onScreen.shown(); }));
    // One change per step: a repeated or intermediate signal would make the count larger than 2
    // and fail here.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toBool(), false);
    EXPECT_EQ(changes[1][0].toBool(), true);
}

// setParentItem changes only the visual parent, so the item taken off the window stays alive under
// its QObject owner and can be put back.
INSTANTIATE_TEST_SUITE_P(
    Ways, OnScreenHideTest,
    ::testing::Values(
        HideCase{"ItemHidden", [](QQuickItem* item, QQuickItem*, QQuickWindow&) { item->setVisible(false); },
                 [](QQuickItem* item, QQuickItem*, QQuickWindow&) { item->setVisible(true); }},
        HideCase{"AncestorHidden", [](QQuickItem*, QQuickItem* parent, QQuickWindow&) { parent->setVisible(false); },
                 [](QQuickItem*, QQuickItem* parent, QQuickWindow&) { parent->setVisible(true); }},
        HideCase{"TakenOffTheWindow", [](QQuickItem* item, QQuickItem*, QQuickWindow&) { item->setParentItem(nullptr); },
                 [](QQuickItem* item, QQuickItem* parent, QQuickWindow&) { item->setParentItem(parent); }},
        HideCase{"WindowHidden", [](QQuickItem*, QQuickItem*, QQuickWindow& window) { window.hide(); },
                 [](QQuickItem*, QQuickItem*, QQuickWindow& window) { window.show(); }},
        HideCase{"WindowMinimised", [](QQuickItem*, QQuickItem*, QQuickWindow& window) { window.showMinimized(); },
                 [](QQuickItem*, QQuickItem*, QQuickWindow& window) { window.showNormal(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnScreenWithoutWindow, AnythingButAnItemInAWindowIsNotShown) {
    QObject object;
    EXPECT_FALSE(OnScreen(&object).shown());
    // A new QQuickItem is visible by default, so it is the lack of a window that makes this one
    // count as not shown.
    QQuickItem loose;
    EXPECT_FALSE(OnScreen(&loose).shown());
}

TEST_F(KitScreenTest, TheSpinnerStandsStillWhileItIsNotDrawn) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 320; height: 120
            UIActivityIndicator { objectName: "indicator" }
        }
    )"));
    QQuickItem* indicator = bench.item(QStringLiteral("indicator"));
    // The indicator's own animation, the one child with a `running` property.
    const auto running = [&] {
        // If no child has the property the result is false. The first expectation below therefore
        // also proves that the animation was found, which the later false ones could not.
        for (QObject* child : indicator->children()) {
            if (child->metaObject()->indexOfProperty("running") >= 0) return child->property("running").toBool();
        }
        return false;
    };
    EXPECT_TRUE(test::runUntil(running));
    indicator->setVisible(false);
    // Read without running the event loop: the animation has to stop within the setVisible call
    // itself.
    EXPECT_FALSE(running());
    indicator->setVisible(true);
    EXPECT_TRUE(running());
    bench.window().hide();
    EXPECT_FALSE(running());
}

}  // namespace
}  // namespace lumvale
