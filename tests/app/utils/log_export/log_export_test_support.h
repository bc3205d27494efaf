#pragma once
// The neighbours of the log exports as tests play them: a folder picker that
// answers at once, toasts that remember what they showed, and the English texts
// of the application's translation tables.
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/provider/translation_library_port.h"
#include "app/utils/log_export/folder_picker.h"

#include <optional>
#include <string>
#include <vector>

namespace log_export_test {

using namespace lumvale;

struct FakePicker final : FolderPicker {
    std::optional<std::string> answer;
    std::vector<std::string> titles;

    base::Future<std::optional<std::string>> pickFolder(const std::string& title) override {
        titles.push_back(title);
        return base::Future<std::optional<std::string>>::value(answer);
    }
};

struct RecordingToasts final : AppToastPort {
    std::vector<std::string> shown;

    void showLoading() override { shown.push_back("loading"); }
    void close() override { shown.push_back("close"); }
    void showFailure(const std::string& text) override { shown.push_back("failure:" + text); }
    void showSuccess(const std::string& text) override { shown.push_back("success:" + text); }
};

struct EnglishTexts {
    EnglishTexts() { language.setLanguage(u"en"); }

    CurrentLanguage language;
    TranslationLibrary library{language};
    TranslationLibraryPort port{library};
};

}  // namespace log_export_test
