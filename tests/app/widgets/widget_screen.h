#pragma once
// A screen bench with the kit's and the application's view singletons, as the owner
// provides them.
#include "app/theme/base_color.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/base_button.h"
#include "tests/app/theme/fake_system_brightness.h"
#include "tests/ox_uikit/kit_screen.h"

namespace lumvale {

class WidgetScreenTest : public KitScreenTest {
protected:
    QQuickItem* load(const QByteArray& body) {
        provideQmlSingleton(bench.engine(), baseColor);
        provideQmlSingleton(bench.engine(), vantoStyles);
        return KitScreenTest::load("import Lumvale\n" + body);
    }

    FakeSystemBrightness brightness;
    ThemeController theme{brightness};
    BaseColor baseColor{theme};
    VantoButtonStyle vantoStyles{buttonStyles, config};
};

}  // namespace lumvale
