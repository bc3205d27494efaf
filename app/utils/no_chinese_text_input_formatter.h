#pragma once
// Keeps Chinese, Japanese and Korean characters (and the full- and half-width forms)
// out of a text field, whether typed or pasted.
#include "app/utils/text_input_formatter.h"

#include <optional>

namespace lumvale {

class NoChineseTextInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;

    // The text without the code points of the CJK ranges (a surrogate pair is one code point).
    static QString removeChineseText(const QString& text);
    // The given formatters (none when absent) followed by this formatter.
    static TextInputFormatters append(const std::optional<TextInputFormatters>& formatters);
};

}  // namespace lumvale
