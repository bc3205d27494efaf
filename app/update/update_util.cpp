/*
 * Picks and shapes the texts of the update screens, from the language setting for the release
 * notes and from translation keys for the buttons.
 */
#include "app/update/update_util.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::string UpdateUtil::formatVersionDisplay(std::string_view version) { return "V " + std::string(version); }

bool UpdateUtil::isLanguageEn() const { return _language.languageSetting() == "en"; }

std::vector<std::string> UpdateUtil::getUpdateDescription(const HistoryVersion& entry) const {
    // Only a missing Chinese text falls back to the English one; a present but blank text is used
    // and yields no lines.
    const std::optional<std::string>& notes =
        isLanguageEn() || !entry.descriptionChinese ? entry.description : entry.descriptionChinese;
    std::vector<std::string> lines;
    if (!notes) return lines;
    for (std::string_view line : text_util::split(*notes, '\n')) {
        // Each kept line is copied into its own string, so the result doesn't depend on the entry.
        if (!text_util::isBlank(line)) lines.emplace_back(line);
    }
    return lines;
}

std::string UpdateUtil::storeUpdateButtonText() const { return _texts.translate("update_button"); }

std::string UpdateUtil::desktopUpdateButtonText(bool downloading) const {
    return _texts.translate(downloading ? "update_downloading" : "update_button");
}

}  // namespace lumvale
