// The shared view objects as views reach them, and their end.
#include "app/provider/view_objects.h"

#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/common/qml_engine.h"
#include "base/async/fake_clock.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumvale {
namespace {

TEST(ViewObjectsTest, ViewsReachTheOwnersObjectsAndTheLifecycleEndsDetached) {
    QQmlEngine engine;
    prepareQmlEngine(engine);
    QQuickWindow window;
    CurrentLanguage language;
    TranslationLibrary texts(language);
    base::FakeClock clock;
    // Has to exist before the component is created, since the names used in the QML below resolve
    // to the objects it owns.
    auto views = std::make_unique<ViewObjects>(engine, window, texts, language, clock, nullptr);

    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import OxUiKit
        import Lumvale
        QtObject {
            property QtObject kitColors: UIColor
            property QtObject kitTextStyles: UITextStyles
            property QtObject kitButtonStyles: UIButtonStyles
            property QtObject theme: ThemeController
            property QtObject baseColor: BaseColor
            property QtObject styles: VantoButtonStyle
            property QtObject permissions: PermissionUtil
            property QtObject lifecycle: AppLifecycle
            property QtObject navigator: AppNavigator
            property QtObject toast: AppToast
        }
    )",
                      QUrl(QStringLiteral("qrc:/view_objects_test/View.qml")));
    std::unique_ptr<QObject> view(component.create());
    // create() returns null when the source does not compile or an import is missing, and the
    // error string then names the cause.
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    // Compares addresses, not contents: a second instance made by the engine would look alike but
    // would not share the owner's state.
    EXPECT_EQ(view->property("kitColors").value<QObject*>(), &views->kitColorAccess);
    EXPECT_EQ(view->property("kitTextStyles").value<QObject*>(), &views->kitTextStyles);
    EXPECT_EQ(view->property("kitButtonStyles").value<QObject*>(), &views->kitButtonStyles);
    EXPECT_EQ(view->property("theme").value<QObject*>(), &views->theme);
    EXPECT_EQ(view->property("baseColor").value<QObject*>(), &views->baseColor);
    EXPECT_EQ(views->theme.mode(), ThemeController::Mode::light);
    EXPECT_EQ(view->property("styles").value<QObject*>(), &views->buttonStyles);
    EXPECT_EQ(view->property("permissions").value<QObject*>(), &views->permissions);
    EXPECT_EQ(view->property("lifecycle").value<QObject*>(), &views->lifecycle);
    EXPECT_EQ(view->property("navigator").value<QObject*>(), &views->navigator);
    EXPECT_EQ(view->property("toast").value<QObject*>(), &views->toast);
    // The view goes first, so that no QML object is left holding properties that point into the
    // views destroyed below.
    view.reset();

    // Starts empty, so a missing signal is told apart from any state that was reported.
    std::optional<AppLifecycleState::Value> last;
    QObject::connect(&views->lifecycle, &AppLifecycle::stateChanged,
                     [&last](AppLifecycleState::Value state) { last = state; });
    // The lifecycle reports its last state while it is being destroyed, so the connection is made
    // beforehand and `last` has to outlive the views.
    views.reset();
    EXPECT_EQ(last, AppLifecycleState::detached);
}

// Counts what its route hears.
struct CountingView : RouteAware {
    void didPushNext() override { ++covered; }
    void didPopNext() override { ++uncovered; }
    int covered = 0;
    int uncovered = 0;
};

// The kit's observer and the application's registries hear the navigator: a dialog
// covers a page for those that watch every route, not for the pages-only one.
TEST(ViewObjectsTest, TheRouteRegistriesFollowTheNavigator) {
    QQmlEngine engine;
    prepareQmlEngine(engine);
    QQuickWindow window;
    CurrentLanguage language;
    TranslationLibrary texts(language);
    base::FakeClock clock;
    ViewObjects views(engine, window, texts, language, clock, nullptr);
    // The router and the views must share one navigator, or routes pushed on one would go unseen
    // by the other.
    EXPECT_EQ(&views.router.navigatorKey, &views.navigator);

    views.navigator.push(NewRoute{.name = QStringLiteral("/home")});
    CountingView kit, every, pages;
    // Each view joins a different registry for the same page, so any difference in their counts
    // comes from the registry alone.
    views.router.observer.subscribe(kit, *views.navigator.top());
    views.routeObserver.subscribe(every, *views.navigator.top());
    views.hubPageRouteObserver.subscribe(pages, *views.navigator.top());
    // The dialog covers the page once, its pop uncovers it once, and the next page covers it
    // again, which gives 2 and 1 for those that hear of every route.
    views.navigator.push(NewRoute{.name = QStringLiteral("sheet"), .kind = RouteKind::dialog});
    views.navigator.pop();
    views.navigator.push(NewRoute{.name = QStringLiteral("/next")});
    for (const CountingView* view : {&kit, &every}) {
        EXPECT_EQ(view->covered, 2);
        EXPECT_EQ(view->uncovered, 1);
    }
    // The dialog and its pop pass this registry by, which leaves only the push of /next.
    EXPECT_EQ(pages.covered, 1);
    EXPECT_EQ(pages.uncovered, 0);
    // The registries outlive these local views, so each view must leave before it is destroyed or
    // a registry would keep a pointer to a dead object. Every view is taken out of all three,
    // including those it never joined.
    for (RouteAware* view : std::initializer_list<RouteAware*>{&kit, &every, &pages}) {
        views.router.observer.unsubscribe(*view);
        views.routeObserver.unsubscribe(*view);
        views.hubPageRouteObserver.unsubscribe(*view);
    }
}

}  // namespace
}  // namespace lumvale
