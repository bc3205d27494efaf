#pragma once
// The kit's and the application's style singletons as the owner makes them, and their
// registration with a QML engine: one set for every screen fixture that shows pages.
//
// Thread rule: the UI thread. Screen fixtures take it as a base, so the singletons
// outlive the views the fixture builds.
#include "app/theme/app_theme.h"
#include "app/theme/base_color.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/base_button.h"
#include "ox_uikit/qml_singleton.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"
#include "tests/app/theme/fake_system_brightness.h"

#include <QQmlEngine>

namespace lumvale {

struct AppViewStyles {
    void provideStyles(QQmlEngine& engine) {
        provideQmlSingleton(engine, colors);
        provideQmlSingleton(engine, textStyles);
        provideQmlSingleton(engine, buttonStyles);
        provideQmlSingleton(engine, baseColor);
        provideQmlSingleton(engine, vantoStyles);
    }

    UIColorDefaultConfig config;
    UIColor colors{config};
    UITextStyles textStyles{config};
    UIButtonStyles buttonStyles{config, AppTheme::textButtonStyle()};
    FakeSystemBrightness brightness;
    ThemeController theme{brightness};
    BaseColor baseColor{theme};
    VantoButtonStyle vantoStyles{buttonStyles, config};
};

}  // namespace lumvale
