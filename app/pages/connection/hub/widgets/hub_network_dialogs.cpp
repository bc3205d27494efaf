#include "app/pages/connection/hub/widgets/hub_network_dialogs.h"

#include "app/utils/grapheme_length_limiting_formatter.h"
#include "app/utils/no_chinese_text_input_formatter.h"

namespace lumvale {

std::optional<QString> HubNetworkNameRule::accepted(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty() || GraphemeLengthLimitingFormatter::graphemeCount(name) > kMaxLength ||
        NoChineseTextInputFormatter::removeChineseText(name) != name) {
        return std::nullopt;
    }
    return name;
}

TextInputFormatters HubNetworkNameRule::formatters() {
    TextInputFormatters formatters = NoChineseTextInputFormatter::append(std::nullopt);
    formatters.push_back(std::make_shared<const GraphemeLengthLimitingFormatter>(kMaxLength));
    return formatters;
}

HubRenameNetworkDialogState::HubRenameNetworkDialogState(AppNavigator& navigator, QString initialName, QObject* parent)
    : QObject(parent),
      _navigator(navigator),
      _initialName(std::move(initialName)),
      _value{.text = _initialName, .selection = {static_cast<int>(_initialName.size()),
                                                 static_cast<int>(_initialName.size())}},
      _formatters(HubNetworkNameRule::formatters()) {}

QVariantMap HubRenameNetworkDialogState::edit(const QString& text, int cursor) {
    TextEditingValue value{.text = text, .selection = {cursor, cursor}};
    for (const auto& formatter : _formatters) value = formatter->formatEditUpdate(_value, value);
    _value = value;
    if (_showError && !_value.text.trimmed().isEmpty()) setShowError(false);
    const int caret = _value.selection.extentOffset < 0 ? static_cast<int>(_value.text.size())
                                                        : _value.selection.extentOffset;
    return {{QStringLiteral("text"), _value.text}, {QStringLiteral("cursor"), caret}};
}

void HubRenameNetworkDialogState::confirm() {
    if (_closing) return;
    const std::optional<QString> name = HubNetworkNameRule::accepted(_value.text);
    if (!name) {
        setShowError(true);
        return;
    }
    _closing = true;
    closeRouteLater(_navigator, this, *name);
}

void HubRenameNetworkDialogState::cancel() {
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, QVariant());
}

void HubRenameNetworkDialogState::setShowError(bool shown) {
    if (_showError == shown) return;
    _showError = shown;
    emit showErrorChanged();
}

void HubDeleteNetworkDialogState::close(bool confirmed) {
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, confirmed);
}

}  // namespace lumvale
