#pragma once
// Undoes the typographic replacements a platform's text input makes in the sign-in
// user name: an ellipsis back to "...", an em dash to "---", an en dash to "--".
#include "app/utils/text_input_formatter.h"

namespace lumvale {

// Stateless; any thread.
class PreventIOSAutoReplaceFormatter final : public TextInputFormatter {
public:
    // Text without those characters passes unchanged, caret included; otherwise the
    // replaced text with a collapsed caret moved on by what was inserted before it.
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;
};

}  // namespace lumvale
