#pragma once
// The personal centre's screens on the shell bench: a route opened through the route
// table over a plain first page, in a 1280 × 720 window, once its view is shown and its slide
// has ended. Fixtures flush the clock in their destructors, before their own members go:
// waits that ended during the test resume on a later turn.
#include "app/routes/app_router.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/page_slides.h"
#include "tests/support/run_loop.h"

#include <memory>

namespace lumvale {

class PersonalPageScreenTest : public ShellScreenTest {
protected:
    // Opens `route` with `router` over "/homePage" and waits for the item `pageName`;
    // completes with the route's result.
    base::Future<QVariant> showRoute(AppRouter& router, const QString& route, const QString& pageName,
                                     const QVariant& arguments = {}) {
        bench.window().resize(1280, 720);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        pushFirstPage();
        base::Future<QVariant> closed = router.push(route, arguments);
        EXPECT_TRUE(load("Item { width: 1280; height: 720; NavigatorView {} }"));
        EXPECT_TRUE(test::runUntil([&] { return bench.item(pageName) != nullptr; }));
        EXPECT_TRUE(test::untilPagesSettled(bench.window(), animations));
        return closed;
    }

    // A plain page named "/homePage" at the bottom: the hub's own view needs the hub's
    // controller, which these screens do not use.
    void pushFirstPage() { pushPlainPage(QStringLiteral("/homePage")); }

    // A plain white page named `name` on top.
    void pushPlainPage(const QString& name) {
        NewRoute page{.name = name, .view = viewUrl("Rectangle { color: \"white\" }")};
        page.controller = std::make_unique<QObject>();
        navigator.push(std::move(page));
    }

    void click(const QString& objectName) {
        QQuickItem* target = bench.item(objectName);
        ASSERT_TRUE(target) << objectName.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(target));
    }
};

}  // namespace lumvale
