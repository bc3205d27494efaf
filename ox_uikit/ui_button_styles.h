#pragma once
// The kit's button styles and the one place where a button's look is resolved.
#include "ox_uikit/ui_button_style.h"
#include "ox_uikit/ui_color.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// Builds the kit's styles from its colour scheme and resolves a button's look: the
// button's own style, then the application's text-button theme, then `mainStyle` with
// radius 0. Thread rule: UI thread. Every builder returns a new style.
class UIButtonStyles : public QObject {
    Q_OBJECT

public:
    // `textButtonTheme`: what the application's theme sets for text buttons.
    UIButtonStyles(const UIColorConfig& config, UIButtonStyle textButtonTheme, QObject* parent = nullptr);

    // The base of every kit button.
    UIButtonStyle mainStyle(double radius = 0) const;
    // The accent button: full width, 55 high, white text.
    UIButtonStyle primaryStyle() const;
    // A list row: full width, 44 high, no padding; `color` at rest, `hoveredColor` on hover.
    UIButtonStyle rowItemStyle(std::optional<QColor> color = std::nullopt, std::optional<QColor> hoveredColor = std::nullopt,
                               std::optional<double> radius = std::nullopt) const;
    UIButtonStyle iconStyle() const;
    UIButtonStyle appBarIconStyle() const;
    // Only padding and minimum size; everything else falls back.
    static UIButtonStyle styleFrom(QSizeF minimumSize, QMarginsF padding);

    UIButtonLook resolve(const UIButtonStyle* own, const ButtonStates& states) const;

    // For views: styles travel as opaque values.
    Q_INVOKABLE QVariant mainStyleValue(double radius = 0) const { return QVariant::fromValue(mainStyle(radius)); }
    Q_INVOKABLE QVariant primaryStyleValue() const { return QVariant::fromValue(primaryStyle()); }
    Q_INVOKABLE QVariant rowItemStyleValue(const QVariant& color = {}, const QVariant& hoveredColor = {},
                                           const QVariant& radius = {}) const;
    Q_INVOKABLE QVariant iconStyleValue() const { return QVariant::fromValue(iconStyle()); }
    Q_INVOKABLE QVariant appBarIconStyleValue() const { return QVariant::fromValue(appBarIconStyle()); }
    // The look of a button whose style is `style` (none: the fallbacks) in the given states.
    Q_INVOKABLE lumvale::UIButtonLook look(const QVariant& style, bool pressed, bool hovered, bool focused, bool selected,
                                           bool disabled) const;

private:
    const UIColorConfig& _config;
    UIButtonStyle _textButtonTheme;
    UIButtonStyle _fallback;
};

struct UIButtonStylesQml {
    Q_GADGET
    QML_FOREIGN(lumvale::UIButtonStyles)
    QML_SINGLETON
    QML_NAMED_ELEMENT(UIButtonStyles)

public:
    static UIButtonStyles* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<UIButtonStyles>(engine); }
};

}  // namespace lumvale
