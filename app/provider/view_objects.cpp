/*
 * Wires the shared view objects to one another, puts the observers on the navigator and offers the
 * objects that views use to the QML engine. Members are built in the header's declaration order,
 * whatever the order of the initialisers, so an initialiser may read only members declared above
 * its own. The destructor runs its two closing steps while every member still exists.
 */
#include "app/provider/view_objects.h"

#include "app/theme/app_theme.h"
#include "app/widgets/after_next_frame.h"

namespace lumvale {

// The router gets a function for the window's width, not a number, so a route opened after a
// resize is laid out by the new width.
ViewObjects::ViewObjects(QQmlEngine& engine, QQuickWindow& window, const TranslationLibrary& texts,
                         const CurrentLanguage& language, base::Clock& clock,
                         engine::WindowManagerPlugin* windowPlugin, AppRouter::ControllerFactories routeControllers)
    : kitButtonStyles(kitColors, AppTheme::textButtonStyle()),
      systemBrightness(makeSystemBrightness()),
      buttonStyles(kitButtonStyles, kitColors),
      camera(makeCameraPermissionSource()),
      permissions(*camera, photos),
      lifecycleSource(window),
      lifecycle(lifecycleSource),
      translations(engine, texts, language),
      toast(clock, texts),
      alerts(navigator, clock),
      // A drawer without a width of its own takes the window's.
      appRouter(navigator, std::move(routeControllers), [&window] { return double(window.width()); }),
      navigationBarObserver([this, &window](std::function<void()> task) {
          runAfterNextFrame(window, navigationBarObserver, std::move(task));
      }),
      viewClock(clock),
      windowManager(windowPlugin),
      snackBar(clock) {
    // The order of these calls is the order the header promises, so moving one changes who hears
    // of a route change first.
    navigator.addObserver(toast);
    navigator.addObserver(router.observer);
    navigator.addObserver(routeObserver);
    navigator.addObserver(hubPageRouteObserver);
    navigator.addObserver(navigationBarObserver);
    provideQmlSingleton(engine, kitColorAccess);
    provideQmlSingleton(engine, kitTextStyles);
    provideQmlSingleton(engine, kitButtonStyles);
    provideQmlSingleton(engine, theme);
    provideQmlSingleton(engine, baseColor);
    provideQmlSingleton(engine, buttonStyles);
    provideQmlSingleton(engine, permissions);
    provideQmlSingleton(engine, lifecycle);
    provideQmlSingleton(engine, navigator);
    provideQmlSingleton(engine, toast);
    provideQmlSingleton(engine, viewClock);
    provideQmlSingleton(engine, windowManager);
    provideQmlSingleton(engine, pageTextStyles);
    provideQmlSingleton(engine, snackBar);
}

ViewObjects::~ViewObjects() {
    // These run in the body because the members go in reverse order afterwards, the observer
    // before the navigator that it was added to.
    navigationBarObserver.dispose();
    lifecycle.detach();
}

}  // namespace lumvale
