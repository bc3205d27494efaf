#pragma once
// The small text helpers of the update screens: the version as shown, the
// release notes in the user's language, and the update button's texts.
//
// Thread rule: UI thread only. The language setting and the texts belong to the
// owner and must outlive this object. Not guaranteed: a language change between
// two calls gives each call the language of its own moment.
#include "app/update/app_language_setting.h"
#include "app/update/update_version_m.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

class TranslationPort;

class UpdateUtil {
public:
    UpdateUtil(const AppLanguageSetting& language, const TranslationPort& texts) : _language(language), _texts(texts) {}

    // "V " followed by the version text.
    static std::string formatVersionDisplay(std::string_view version);
    // True only for the setting "en"; "zh" and "auto" show the Chinese notes.
    bool isLanguageEn() const;
    // The release notes' lines: English notes for "en", else the Chinese notes or
    // the English ones when there are none; lines blank after trimming are
    // dropped, the others kept as they are (leading blanks included).
    std::vector<std::string> getUpdateDescription(const HistoryVersion& entry) const;
    // The text of "update_button".
    std::string storeUpdateButtonText() const;
    // The text of "update_downloading" while downloading, else of "update_button".
    std::string desktopUpdateButtonText(bool downloading) const;

private:
    const AppLanguageSetting& _language;
    const TranslationPort& _texts;
};

}  // namespace lumvale
