#pragma once
// A kit button's look by state: optional properties, each one value or a rule from the
// button's state set to a value, resolved in one place.
#include "ox_uikit/ui_text_styles.h"

#include <QColor>
#include <QMarginsF>
#include <QMetaType>
#include <QSizeF>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace lumvale {

// The states a style rule receives.
struct ButtonStates {
    bool pressed = false;
    bool hovered = false;
    bool focused = false;
    bool selected = false;
    bool disabled = false;
};

// One value for every state, or a rule from the states to a value.
template <class T>
class StateValue {
public:
    StateValue(T value) : _rule([value](const ButtonStates&) { return value; }) {}  // NOLINT: implicit on purpose
    static StateValue rule(std::function<T(const ButtonStates&)> rule) { return StateValue(std::move(rule), 0); }
    T operator()(const ButtonStates& states) const { return _rule(states); }

private:
    StateValue(std::function<T(const ButtonStates&)> rule, int) : _rule(std::move(rule)) {}
    std::function<T(const ButtonStates&)> _rule;
};

// Fills the available width (a minimum width of a full-width button).
inline constexpr double kFullWidth = std::numeric_limits<double>::infinity();

// Unset properties fall back to the next style of the resolution.
struct UIButtonStyle {
    std::optional<StateValue<UITextStyle>> textStyle;
    std::optional<StateValue<QColor>> backgroundColor;
    std::optional<StateValue<QColor>> foregroundColor;
    std::optional<StateValue<QColor>> overlayColor;
    std::optional<StateValue<QColor>> shadowColor;
    // The outline: its colour (transparent: none) and width.
    std::optional<StateValue<QColor>> borderColor;
    std::optional<double> borderWidth;
    std::optional<StateValue<double>> elevation;
    std::optional<QMarginsF> padding;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> maximumSize;
    std::optional<double> radius;
    std::optional<StateValue<Qt::CursorShape>> mouseCursor;
    std::optional<int> animationDurationMs;
    std::optional<bool> enableFeedback;
};

// What a button draws in one state set: every property resolved.
struct UIButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(uiButtonLook)
    Q_PROPERTY(lumvale::UITextStyle textStyle MEMBER textStyle)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QColor foregroundColor MEMBER foregroundColor)
    Q_PROPERTY(QColor overlayColor MEMBER overlayColor)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor)
    Q_PROPERTY(QColor borderColor MEMBER borderColor)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(double elevation MEMBER elevation)
    Q_PROPERTY(double paddingLeft READ paddingLeft)
    Q_PROPERTY(double paddingTop READ paddingTop)
    Q_PROPERTY(double paddingRight READ paddingRight)
    Q_PROPERTY(double paddingBottom READ paddingBottom)
    Q_PROPERTY(double minimumWidth READ minimumWidth)
    Q_PROPERTY(double minimumHeight READ minimumHeight)
    Q_PROPERTY(double maximumWidth READ maximumWidth)
    Q_PROPERTY(double maximumHeight READ maximumHeight)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(int cursorShape READ cursorShapeValue)
    Q_PROPERTY(int animationDurationMs MEMBER animationDurationMs)

public:
    UITextStyle textStyle;
    QColor backgroundColor;
    QColor foregroundColor;
    QColor overlayColor;
    QColor shadowColor;
    QColor borderColor;
    double borderWidth = 0;
    double elevation = 0;
    QMarginsF padding;
    QSizeF minimumSize;
    QSizeF maximumSize;
    double radius = 0;
    Qt::CursorShape cursorShape = Qt::ArrowCursor;
    int animationDurationMs = 0;
    bool enableFeedback = true;

    double paddingLeft() const { return padding.left(); }
    double paddingTop() const { return padding.top(); }
    double paddingRight() const { return padding.right(); }
    double paddingBottom() const { return padding.bottom(); }
    double minimumWidth() const { return minimumSize.width(); }
    double minimumHeight() const { return minimumSize.height(); }
    double maximumWidth() const { return maximumSize.width(); }
    double maximumHeight() const { return maximumSize.height(); }
    int cursorShapeValue() const { return int(cursorShape); }
};

// Each property from the first style of `styles` that sets it; the last style must
// set every property (the kit's `mainStyle` does).
UIButtonLook resolveButtonLook(const std::vector<const UIButtonStyle*>& styles, const ButtonStates& states);

}  // namespace lumvale

Q_DECLARE_METATYPE(lumvale::UIButtonStyle)
