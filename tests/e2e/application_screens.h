#pragma once
// The application's screens offscreen, used as a person would: items found by name as
// drawn, taps at their middle, and waits during which the screens' animations move on
// in steps.
//
// Thread rule: the test's thread. The owner whose view is shown must outlive the view's use.
#include "app/provider/application_owner.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"
#include "tests/support/stepped_animations.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace test {

class ApplicationScreens {
protected:
    // With `steppedAnimations`, every animation of the screens runs on the steps `until`
    // takes; else on real time, as a person sees them.
    explicit ApplicationScreens(bool steppedAnimations = true) {
        if (steppedAnimations) animations.emplace();
    }

    QQuickItem* item(const char* name) { return drawnItem(bench.window().contentItem(), QString::fromLatin1(name)); }
    // A click at the middle of `target` as last laid out: a frame is drawn first, so that
    // the layouts the last changes asked for are in place.
    void tap(QQuickItem* target) {
        bench.window().grabWindow();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Runs until `predicate` holds, the screens' animations moving on meanwhile.
    template <class Predicate>
    bool until(Predicate predicate, std::chrono::milliseconds limit = kSafetyLimit) {
        return runUntil(
            [&] {
                if (animations) animations->step(16);
                return predicate();
            },
            limit);
    }
    // Waits until no page slides, the animations moving on meanwhile.
    bool pagesSettled() { return untilPagesSettled(bench.window(), animations ? &*animations : nullptr); }
    QString text(const char* name) {
        QQuickItem* shown = item(name);
        return shown ? shown->property("text").toString() : QStringLiteral("<not shown>");
    }

    // The application view of `owner`, once the splash's 3 s are over and the code page
    // has slid in.
    void showCodePage(lumvale::ApplicationOwner& owner) {
        owner.buildViews(bench.engine(), bench.window(),
                         lumvale::DesktopHost{.windowManager = &windowPlugin,
                                              .assetsPath = test::buildDir() + QStringLiteral("/data/assets")});
        QQuickItem* host = bench.load("import QtQuick\nItem { width: 800; height: 620 }");
        ASSERT_TRUE(host);
        ASSERT_TRUE(runUntilComplete(owner.start()));
        ASSERT_TRUE(owner.showApplicationView(*host));
        ASSERT_TRUE(until([&] { return item("hub-access-code-cell-0") != nullptr; }));
        ASSERT_TRUE(pagesSettled());
    }

    ScreenBench bench{QSize(800, 620)};
    // Made before the view loads, if at all.
    std::optional<SteppedAnimations> animations;
    RecordingWindowPlugin windowPlugin;
};

}  // namespace test
