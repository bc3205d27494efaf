/*
 * Keeps the value of a name field: each edit is filtered against the last kept value, and the
 * resulting text and caret go back for the field to show. A concrete dialog decides in its confirm
 * whether to raise the error or close; non-blank text or a clear lowers the error again.
 */
#include "app/widgets/theme/name_dialog_state.h"

#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/grapheme_length_limiting_formatter.h"
#include "app/utils/no_chinese_text_input_formatter.h"

#include <memory>

namespace lumvale {

// The caret starts behind the text: "Anna" gives the selection {4, 4}. _value reads _initialName,
// so that member must stay declared before it.
NameDialogState::NameDialogState(AppNavigator& navigator, QString initialName, TextInputFormatters formatters,
                                 QObject* parent)
    : QObject(parent),
      _navigator(navigator),
      _initialName(std::move(initialName)),
      _value{.text = _initialName,
             .selection = {static_cast<int>(_initialName.size()), static_cast<int>(_initialName.size())}},
      _formatters(std::move(formatters)) {}

TextInputFormatters NameDialogState::nameFormatters(int maxLength) {
    TextInputFormatters formatters = NoChineseTextInputFormatter::append(std::nullopt);
    formatters.push_back(std::make_shared<const GraphemeLengthLimitingFormatter>(maxLength));
    return formatters;
}

QVariantMap NameDialogState::edit(const QString& text, int cursor) {
    _value = formatTextEdit(_formatters, _value, {.text = text, .selection = {cursor, cursor}});
    if (_showError && !_value.text.trimmed().isEmpty()) setShowError(false);
    // A negative extent means the filtered value has no caret, so the end of the text stands in.
    const int caret = _value.selection.extentOffset < 0 ? static_cast<int>(_value.text.size())
                                                        : _value.selection.extentOffset;
    return {{QStringLiteral("text"), _value.text}, {QStringLiteral("cursor"), caret}};
}

QVariantMap NameDialogState::clear() {
    _value = TextEditingValue{};
    setShowError(false);
    return {{QStringLiteral("text"), QString()}, {QStringLiteral("cursor"), 0}};
}

void NameDialogState::setShowError(bool shown) {
    if (_showError == shown) return;
    _showError = shown;
    emit showErrorChanged();
}

void NameDialogState::close(const QVariant& result) {
    if (_closing) return;
    // Set before the close is queued, so a second confirm or cancel in the same turn queues
    // nothing.
    _closing = true;
    closeRouteLater(_navigator, this, result);
}

}  // namespace lumvale
