/*
 * Builds complete and partial button styles from a colour scheme and resolves them to what a
 * button draws. Complete styles start from mainStyle and override some properties; partial ones
 * set only size and padding and leave the rest to the fallbacks. Views obtain a style as a
 * QVariant and hand it to look with the current states, which runs the chain of own style, theme
 * and fallback. The fallback is built once in the constructor and sets every property, so the
 * chain finds a value for each.
 */
#include "ox_uikit/ui_button_styles.h"

namespace lumvale {

// `_fallback` is built by a member function that reads `_config`, so `_config` must stay declared
// before it. The scheme is held by reference and must outlive this object.
UIButtonStyles::UIButtonStyles(const UIColorConfig& config, UIButtonStyle textButtonTheme, QObject* parent)
    : QObject(parent), _config(config), _textButtonTheme(std::move(textButtonTheme)), _fallback(mainStyle(0)) {}

UIButtonStyle UIButtonStyles::mainStyle(double radius) const {
    // The rules capture copies of the colours, so a style stays valid apart from this object and
    // its scheme.
    const QColor primary = _config.primary();
    const QColor muted = _config.primaryFontDisable();
    UIButtonStyle style;
    style.textStyle = UITextStyle{QColor(), 16, 500};
    style.backgroundColor = UIColor::transparent();
    style.foregroundColor = StateValue<QColor>::rule(
        [primary, muted](const ButtonStates& s) { return s.disabled || s.pressed ? muted : primary; });
    style.overlayColor = UIColor::transparent();
    style.shadowColor = UIColor::transparent();
    style.borderColor = UIColor::transparent();
    style.borderWidth = 0.0;
    style.elevation = 0.0;
    style.padding = QMarginsF(7, 7, 7, 7);
    style.minimumSize = QSizeF(36, 36);
    style.maximumSize = QSizeF(kFullWidth, kFullWidth);
    style.radius = radius;
    style.mouseCursor = StateValue<Qt::CursorShape>::rule(
        [](const ButtonStates& s) { return s.disabled ? Qt::ForbiddenCursor : Qt::PointingHandCursor; });
    style.animationDurationMs = 200;
    style.enableFeedback = true;
    return style;
}

UIButtonStyle UIButtonStyles::primaryStyle() const {
    UIButtonStyle style = mainStyle(10);
    const QColor pressed = _config.primaryFontActive();
    const QColor disabled = _config.primaryFontDisable();
    const QColor rest = _config.primary();
    // The pressed test comes first: a pressed button never looks disabled.
    style.backgroundColor = StateValue<QColor>::rule([=](const ButtonStates& s) {
        if (s.pressed) return pressed;
        if (s.disabled) return disabled;
        return rest;
    });
    style.minimumSize = QSizeF(kFullWidth, 55);
    style.foregroundColor = UIColor::white();
    style.textStyle = UITextStyle{QColor(), 16, 500};
    return style;
}

UIButtonStyle UIButtonStyles::rowItemStyle(std::optional<QColor> color, std::optional<QColor> hoveredColor,
                                           std::optional<double> radius) const {
    UIButtonStyle style = mainStyle();
    const QColor active = _config.primaryBgActive();
    const QColor rest = color.value_or(_config.itemBg());
    const QColor hovered = hoveredColor.value_or(_config.mainBg());
    // The order of the tests decides mixed states: a disabled row ignores selection and hover, and
    // a selected row under the pointer keeps the active colour.
    style.backgroundColor = StateValue<QColor>::rule([=](const ButtonStates& s) {
        if (s.pressed) return active;
        if (s.disabled) return rest;
        if (s.selected) return active;
        if (s.hovered) return hovered;
        return rest;
    });
    style.minimumSize = QSizeF(kFullWidth, 44);
    style.padding = QMarginsF(0, 0, 0, 0);
    style.radius = radius.value_or(0);
    return style;
}

// A button with this style takes its size and padding from here, and its colours from the theme
// where set, else from mainStyle(0).
UIButtonStyle UIButtonStyles::iconStyle() const { return styleFrom(QSizeF(36, 36), QMarginsF(0, 0, 0, 0)); }

UIButtonStyle UIButtonStyles::appBarIconStyle() const { return styleFrom(QSizeF(36, 36), QMarginsF(7, 0, 7, 0)); }

UIButtonStyle UIButtonStyles::styleFrom(QSizeF minimumSize, QMarginsF padding) {
    UIButtonStyle style;
    style.minimumSize = minimumSize;
    style.padding = padding;
    return style;
}

UIButtonLook UIButtonStyles::resolve(const UIButtonStyle* own, const ButtonStates& states) const {
    return resolveButtonLook({own, &_textButtonTheme, &_fallback}, states);
}

QVariant UIButtonStyles::rowItemStyleValue(const QVariant& color, const QVariant& hoveredColor,
                                           const QVariant& radius) const {
    // Undefined or null from a view means the argument was left out, so rowItemStyle applies its
    // own default.
    auto colorOf = [](const QVariant& v) -> std::optional<QColor> {
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return v.value<QColor>();
    };
    std::optional<double> r;
    if (radius.isValid() && !radius.isNull()) r = radius.toDouble();
    return QVariant::fromValue(rowItemStyle(colorOf(color), colorOf(hoveredColor), r));
}

UIButtonLook UIButtonStyles::look(const QVariant& style, bool pressed, bool hovered, bool focused, bool selected,
                                  bool disabled) const {
    const ButtonStates states{pressed, hovered, focused, selected, disabled};
    // Anything that holds no style resolves through the theme and fallback alone.
    if (style.canConvert<UIButtonStyle>()) {
        const UIButtonStyle own = style.value<UIButtonStyle>();
        return resolve(&own, states);
    }
    return resolve(nullptr, states);
}

}  // namespace lumvale
