/*
 * Rewrites a proposed text-field edit before it is accepted. Each formatter takes the old and new
 * values and returns the value to use, mapping the selection onto whatever text it keeps.
 * formatCaretEdit wraps a view's text and caret in such values, sends them through formatTextEdit,
 * and reduces the result to a map. The formatters keep no state between edits.
 */
#include "app/utils/basic_text_input_formatters.h"

#include <algorithm>

namespace lumvale {

namespace {

// How many characters before `offset` survive the filter.
int keptBefore(const QString& text, int offset, bool (*keep)(QChar)) {
    // Clamping makes a negative or overlong offset safe to use as the loop bound.
    const int limit = std::clamp(offset, 0, static_cast<int>(text.size()));
    int kept = 0;
    for (int i = 0; i < limit; ++i) kept += keep(text[i]) ? 1 : 0;
    return kept;
}

// What the digits-only formatter keeps: the ASCII digits.
bool keptByDigitsOnly(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A negative offset passes through, so an unset selection does not become a caret at 0.
int clampOffset(int offset, int length) { return offset < 0 ? offset : std::min(offset, length); }

}  // namespace

TextEditingValue DigitsOnlyTextInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                                const TextEditingValue& newValue) const {
    QString digits;
    for (const QChar c : newValue.text) {
        if (keptByDigitsOnly(c)) digits.append(c);
    }
    // Equal sizes mean nothing was dropped, so the edit goes back whole with its selection
    // untouched.
    if (digits.size() == newValue.text.size()) return newValue;
    TextEditingValue result{.text = digits};
    if (newValue.selection.baseOffset >= 0 && newValue.selection.extentOffset >= 0) {
        // Each offset moves back by the characters dropped before it: "a1b2" with the caret at 3
        // becomes "12" with the caret at 1.
        result.selection = {keptBefore(newValue.text, newValue.selection.baseOffset, keptByDigitsOnly),
                            keptBefore(newValue.text, newValue.selection.extentOffset, keptByDigitsOnly)};
    }
    return result;
}

TextEditingValue LengthLimitingTextInputFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                                    const TextEditingValue& newValue) const {
    // A negative limit switches the limiting off.
    if (_maxLength < 0 || newValue.text.size() <= _maxLength) return newValue;
    if (oldValue.text.size() == _maxLength) return oldValue;
    int cut = _maxLength;
    // With a limit of 5 and a pair at indexes 4 and 5, the cut drops to 4 so that no lone high
    // surrogate remains.
    if (cut > 0 && newValue.text[cut - 1].isHighSurrogate()) --cut;
    TextEditingValue result{.text = newValue.text.left(cut)};
    result.selection = {clampOffset(newValue.selection.baseOffset, cut),
                        clampOffset(newValue.selection.extentOffset, cut)};
    return result;
}

TextEditingValue formatTextEdit(const TextInputFormatters& formatters, const TextEditingValue& oldValue,
                                const TextEditingValue& newValue) {
    TextEditingValue value = newValue;
    // The old value is the same for each formatter; only the new one is passed along the chain.
    for (const auto& formatter : formatters) value = formatter->formatEditUpdate(oldValue, value);
    return value;
}

QVariantMap formatCaretEdit(const TextInputFormatters& formatters, const QString& oldText, int oldCaret,
                            const QString& newText, int newCaret) {
    const TextEditingValue result = formatTextEdit(formatters, {.text = oldText, .selection = {oldCaret, oldCaret}},
                                                   {.text = newText, .selection = {newCaret, newCaret}});
    // Without a selection in the result, the caret goes to the end of the text.
    const int caret = result.selection.extentOffset >= 0 ? result.selection.extentOffset
                                                         : static_cast<int>(result.text.size());
    return {{QStringLiteral("text"), result.text},
            {QStringLiteral("caret"), std::clamp(caret, 0, static_cast<int>(result.text.size()))}};
}

}  // namespace lumvale
