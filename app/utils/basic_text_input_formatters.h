#pragma once
// The plain text-field formatters the screens combine: digits only, a length limit, and
// running a chain of formatters over one edit.
#include "app/utils/text_input_formatter.h"

#include <QVariantMap>

namespace lumvale {

// Keeps the characters 0 to 9 and drops the rest; the selection moves with the kept text.
class DigitsOnlyTextInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;
};

// At most `maxLength` UTF-16 code units: a longer edit is cut at the limit (a surrogate
// pair is never split), the selection clamped to what is kept; an edit onto a full field
// keeps the field as it was.
class LengthLimitingTextInputFormatter final : public TextInputFormatter {
public:
    explicit LengthLimitingTextInputFormatter(int maxLength) : _maxLength(maxLength) {}
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;

private:
    int _maxLength;
};

// `newValue` through every formatter in order, each seeing the previous one's result.
TextEditingValue formatTextEdit(const TextInputFormatters& formatters, const TextEditingValue& oldValue,
                                const TextEditingValue& newValue);

// The same for a view's single-caret field: the result as {"text", "caret"}.
QVariantMap formatCaretEdit(const TextInputFormatters& formatters, const QString& oldText, int oldCaret,
                            const QString& newText, int newCaret);

}  // namespace lumvale
