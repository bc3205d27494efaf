/*
 * Decides whether a typed network name may leave the rename dialog: a confirm either closes the
 * route with the trimmed name or leaves it open with the error shown.
 */
#include "app/pages/connection/hub/widgets/hub_network_dialogs.h"

#include "app/utils/grapheme_length_limiting_formatter.h"
#include "app/utils/no_chinese_text_input_formatter.h"

namespace lumvale {

std::optional<QString> HubNetworkNameRule::accepted(const QString& text) {
    const QString name = text.trimmed();
    // Trimming comes first, so outer spaces don't count towards the 16. The filter only tests
    // here: a name it would alter is refused, not corrected.
    if (name.isEmpty() || GraphemeLengthLimitingFormatter::graphemeCount(name) > kMaxLength ||
        NoChineseTextInputFormatter::removeChineseText(name) != name) {
        return std::nullopt;
    }
    return name;
}

TextInputFormatters HubNetworkNameRule::formatters() { return NameDialogState::nameFormatters(kMaxLength); }

void HubRenameNetworkDialogState::confirm() {
    if (closing()) return;
    const std::optional<QString> name = HubNetworkNameRule::accepted(text());
    if (!name) {
        setShowError(true);
        return;
    }
    close(*name);
}

}  // namespace lumvale
