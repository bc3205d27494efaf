#pragma once
// Walks a screen's Tab chain by keys alone.
#include "tests/support/focus_mark.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// The window header's buttons, which every page showing the header puts in its Tab chain
// after the header's leading view and before its own stops.
inline constexpr char kWindowMinimise[] = "windowMinimise";
inline constexpr char kWindowClose[] = "windowClose";

// The Tab stop that is `item` or holds it (a button inside a pressable that takes the
// keys for it), or null.
inline QQuickItem* stopHolding(QQuickItem* item) {
    while (item && !item->activeFocusOnTab()) item = item->parentItem();
    return item;
}

// The item named `name` nearest to `from`: inside the closest ancestor of `from` (or
// `from` itself) that holds one. Every page of a stack shows the window header, so a
// window button is looked up beside a stop of the page on top.
inline QQuickItem* nearestNamed(QQuickItem* from, const QString& name) {
    const auto inside = [&](auto& self, QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = self(self, child)) return found;
        }
        return nullptr;
    };
    for (QQuickItem* holder = from; holder; holder = holder->parentItem()) {
        if (QQuickItem* found = inside(inside, holder)) return found;
    }
    return nullptr;
}

// The item that has the keyboard, named for a failure's message.
inline std::string reachedName(const QQuickWindow& window) {
    const QQuickItem* reached = window.activeFocusItem();
    if (!reached) return "nothing";
    return "\"" + reached->objectName().toStdString() + "\" (" + reached->metaObject()->className() + ")";
}

// Tab from where the keyboard is reaches each of `stops` in order and comes round to the
// first; Shift+Tab then walks them back to the first again. Each stop shows its mark
// whole and clear of every text the window shows. Ends with the keyboard on the first
// stop. Without stops, Tab reaches none.
inline ::testing::AssertionResult tabsWalk(QQuickWindow& window, const std::vector<QQuickItem*>& stops) {
    const std::size_t count = stops.size();
    // A stop the table names but the window lacks (a renamed item) is looked up as null,
    // which would match a keyboard that reaches nothing.
    for (std::size_t at = 0; at < count; ++at) {
        if (!stops[at]) return ::testing::AssertionFailure() << "stop " << at + 1 << " of the walk is not in the window";
    }
    if (count == 0) {
        QTest::keyClick(&window, Qt::Key_Tab);
        const QQuickItem* reached = window.activeFocusItem();
        if (reached && reached->activeFocusOnTab()) {
            return ::testing::AssertionFailure() << "Tab reaches \"" << reached->objectName().toStdString() << "\"";
        }
        return ::testing::AssertionSuccess();
    }
    for (std::size_t press = 1; press <= count + 1; ++press) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem* stop = stops[(press - 1) % count];
        if (window.activeFocusItem() != stop) {
            return ::testing::AssertionFailure() << "Tab " << press << " does not reach \""
                                                 << stop->objectName().toStdString() << "\" but " << reachedName(window);
        }
        if (::testing::AssertionResult whole = focusMarkDrawnWhole(stop, /*atRest=*/true); !whole) {
            return whole << " at \"" << stop->objectName().toStdString() << "\"";
        }
        if (::testing::AssertionResult clear = focusMarkClearOfText(stop); !clear) {
            return clear << " at \"" << stop->objectName().toStdString() << "\"";
        }
    }
    for (std::size_t back = 1; back <= count; ++back) {
        QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
        QQuickItem* stop = stops[(count - back) % count];
        if (window.activeFocusItem() != stop) {
            return ::testing::AssertionFailure() << "Shift+Tab " << back << " does not reach \""
                                                 << stop->objectName().toStdString() << "\" but " << reachedName(window);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
