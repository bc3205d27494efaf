#pragma once
// A screen bench with the kit's singletons and icon fonts, as the application's owner
// provides them.
#include "app/theme/app_theme.h"
#include "ox_uikit/icon_fonts.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {

// The kit's singletons as the owner makes them, on a bench.
class KitScreenTest : public ::testing::Test {
protected:
    QQuickItem* load(const QByteArray& body) {
        loadIconFonts(test::iconFontDir());
        provideQmlSingleton(bench.engine(), colors);
        provideQmlSingleton(bench.engine(), textStyles);
        provideQmlSingleton(bench.engine(), buttonStyles);
        return bench.load("import QtQuick\nimport OxUiKit\n" + body);
    }
    QQuickItem* button() const { return bench.item(QStringLiteral("button")); }
    // Types `text` (ASCII) into the window's focused item.
    void typeText(const QString& text) {
        for (const QChar c : text) QTest::keyClick(&bench.window(), c.toLatin1());
    }
    static QPoint centreOf(const QQuickItem* item) { return test::ScreenBench::centreOf(item); }

    UIColorDefaultConfig config;
    UIColor colors{config};
    UITextStyles textStyles{config};
    UIButtonStyles buttonStyles{config, AppTheme::textButtonStyle()};
    test::ScreenBench bench{QSize(320, 120)};
};

}  // namespace lumvale
