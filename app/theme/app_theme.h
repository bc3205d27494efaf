#pragma once
// The application's two themes, light and dark.
#include "ox_uikit/ui_button_style.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// One application theme. The dark theme keeps the light page background and a white
// surface with white text on it: shared controls set their text colours themselves.
struct AppTheme {
    Q_GADGET
    QML_VALUE_TYPE(appTheme)
    Q_PROPERTY(bool isDark MEMBER isDark)
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor focus MEMBER focus)
    Q_PROPERTY(QColor splash MEMBER splash)
    Q_PROPERTY(QColor highlight MEMBER highlight)
    Q_PROPERTY(QColor prefixIconFocused MEMBER prefixIconFocused)
    Q_PROPERTY(QColor prefixIcon MEMBER prefixIcon)
    Q_PROPERTY(QColor schemePrimary MEMBER schemePrimary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor onBackground MEMBER onBackground)

public:
    bool isDark = false;
    QColor scaffoldBackground;
    QColor primary;
    QColor focus;
    // No press ripple: splash and highlight are transparent.
    QColor splash;
    QColor highlight;
    // The input decoration's prefix icon: with focus, without.
    QColor prefixIconFocused;
    QColor prefixIcon;
    QColor schemePrimary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, background, onBackground;

    static AppTheme light() { return build(false); }
    static AppTheme dark() { return build(true); }

    // What the theme sets for the raised, text and outlined buttons: a transparent overlay.
    static UIButtonStyle textButtonStyle();
    // The theme as the Quick Controls palette.
    QPalette palette() const;

    friend bool operator==(const AppTheme&, const AppTheme&) = default;

private:
    static AppTheme build(bool dark);
};

}  // namespace lumvale
