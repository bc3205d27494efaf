#include "app/provider/view_objects.h"

#include "app/theme/app_theme.h"

namespace lumvale {

ViewObjects::ViewObjects(QQmlEngine& engine, QWindow& window, const TranslationLibrary& texts,
                         const CurrentLanguage& language, base::Clock& clock,
                         engine::WindowManagerPlugin* windowPlugin)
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
      viewClock(clock),
      windowManager(windowPlugin) {
    navigator.addObserver(toast);
    navigator.addObserver(router.observer);
    navigator.addObserver(routeObserver);
    navigator.addObserver(hubPageRouteObserver);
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
}

ViewObjects::~ViewObjects() { lifecycle.detach(); }

}  // namespace lumvale
