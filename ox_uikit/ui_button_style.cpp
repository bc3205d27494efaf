/*
 * Flattens a list of partly filled button styles, ordered by priority, into one complete look.
 * Each property is searched on its own, so one look can mix values from several styles.
 * State-dependent properties are then evaluated for the given states, while plain ones are copied
 * as they are.
 */
#include "ox_uikit/ui_button_style.h"

#include <stdexcept>

namespace lumvale {
namespace {

// Returns a reference into the style that supplied the value, so it holds only as long as that
// style.
template <class T>
const T& first(const std::vector<const UIButtonStyle*>& styles, std::optional<T> UIButtonStyle::*member) {
    for (const UIButtonStyle* style : styles) {
        // Null entries are skipped, so a caller may leave a missing style in its place.
        if (style && (style->*member)) return *(style->*member);
    }
    throw std::logic_error("no button style sets every property");
}

}  // namespace

UIButtonLook resolveButtonLook(const std::vector<const UIButtonStyle*>& styles, const ButtonStates& states) {
    UIButtonLook look;
    look.textStyle = first(styles, &UIButtonStyle::textStyle)(states);
    look.backgroundColor = first(styles, &UIButtonStyle::backgroundColor)(states);
    look.foregroundColor = first(styles, &UIButtonStyle::foregroundColor)(states);
    look.overlayColor = first(styles, &UIButtonStyle::overlayColor)(states);
    look.shadowColor = first(styles, &UIButtonStyle::shadowColor)(states);
    look.borderColor = first(styles, &UIButtonStyle::borderColor)(states);
    look.borderWidth = first(styles, &UIButtonStyle::borderWidth);
    look.elevation = first(styles, &UIButtonStyle::elevation)(states);
    look.padding = first(styles, &UIButtonStyle::padding);
    look.minimumSize = first(styles, &UIButtonStyle::minimumSize);
    look.maximumSize = first(styles, &UIButtonStyle::maximumSize);
    look.radius = first(styles, &UIButtonStyle::radius);
    look.cursorShape = first(styles, &UIButtonStyle::mouseCursor)(states);
    look.animationDurationMs = first(styles, &UIButtonStyle::animationDurationMs);
    look.enableFeedback = first(styles, &UIButtonStyle::enableFeedback);
    return look;
}

}  // namespace lumvale
