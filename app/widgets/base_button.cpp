/*
 * Builds button styles by taking the kit's main style and overriding its colours, size and text.
 * The typed methods do the work; the QVariant ones translate arguments from QML, fill in defaults
 * and wrap the result. Colours are read from the configuration at the call, so a style already
 * built keeps the ones it was built with.
 */
#include "app/widgets/base_button.h"

namespace lumvale {
namespace {

constexpr double kPillRadius = 42;

std::optional<QColor> colorOf(const QVariant& value) {
    // Both undefined and null from QML count as not given.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.value<QColor>();
}

double numberOr(const QVariant& value, double fallback) {
    if (!value.isValid() || value.isNull()) return fallback;
    // An explicit 0 is kept, and a value that is no number also becomes 0 rather than the
    // fallback.
    return value.toDouble();
}

}  // namespace

UIButtonStyle VantoButtonStyle::primaryStyle(std::optional<QColor> buttonColor, double fontSize, double height,
                                             double width) const {
    UIButtonStyle style = _kit.mainStyle(kPillRadius);
    const QColor rest = buttonColor.value_or(_colors.primary());
    QColor disabled = rest;
    // The alpha is set outright, not scaled by the one the colour already has.
    disabled.setAlpha(100);
    // Captures copies, because the rule is evaluated after this call has returned.
    style.backgroundColor = StateValue<QColor>::rule([=](const ButtonStates& s) { return s.disabled ? disabled : rest; });
    style.minimumSize = QSizeF(width, height);
    style.foregroundColor = UIColor::white();
    // The cast drops fractions, so 16.8 becomes 16.
    style.textStyle = UITextStyle{QColor(), int(fontSize), 500};
    return style;
}

UIButtonStyle VantoButtonStyle::secondaryStyle(double fontSize, std::optional<QColor> customColor, double height,
                                               double width) const {
    UIButtonStyle style = _kit.mainStyle(kPillRadius);
    style.backgroundColor = UIColor::transparent();
    style.minimumSize = QSizeF(width, height);
    style.foregroundColor = _colors.primaryText();
    if (customColor) {
        // A plain colour instead of a rule, so disabling the button leaves the border as it is.
        style.borderColor = *customColor;
    } else {
        const QColor border = _colors.boder();
        const QColor muted = _colors.primaryFontDisable();
        style.borderColor = StateValue<QColor>::rule([=](const ButtonStates& s) { return s.disabled ? muted : border; });
    }
    style.borderWidth = 1.0;
    style.textStyle = UITextStyle{QColor(), int(fontSize), 500};
    return style;
}

QVariant VantoButtonStyle::primaryStyleValue(const QVariant& buttonColor, const QVariant& fontSize, const QVariant& height,
                                             const QVariant& width) const {
    return QVariant::fromValue(
        primaryStyle(colorOf(buttonColor), numberOr(fontSize, 16), numberOr(height, 50), numberOr(width, kFullWidth)));
}

// The font size is a plain double here: unlike the other arguments it has no default.
QVariant VantoButtonStyle::secondaryStyleValue(double fontSize, const QVariant& customColor, const QVariant& height,
                                               const QVariant& width) const {
    return QVariant::fromValue(
        secondaryStyle(fontSize, colorOf(customColor), numberOr(height, 50), numberOr(width, kFullWidth)));
}

}  // namespace lumvale
