#include "app/provider/view_objects.h"

#include "app/theme/app_theme.h"

namespace lumvale {

ViewObjects::ViewObjects(QQmlEngine& engine, QWindow& window)
    : kitButtonStyles(kitColors, AppTheme::textButtonStyle()),
      buttonStyles(kitButtonStyles, kitColors),
      camera(makeCameraPermissionSource()),
      permissions(*camera),
      lifecycleSource(window),
      lifecycle(lifecycleSource) {
    provideQmlSingleton(engine, buttonStyles);
    provideQmlSingleton(engine, permissions);
    provideQmlSingleton(engine, lifecycle);
}

ViewObjects::~ViewObjects() { lifecycle.detach(); }

}  // namespace lumvale
