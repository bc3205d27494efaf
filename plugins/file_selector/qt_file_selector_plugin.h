#pragma once
// The file selector as the platform's open-file dialog, shown without a nested event
// loop: the caller awaits the user's choice while the UI runs on.
// Thread rule: UI thread only, with a QApplication. Not guaranteed: a dialog still open
// when the plug-in is destroyed is closed as cancelled.
#include "engine/plugins/file_selector_plugin.h"

#include <QPointer>

#include <vector>

class QFileDialog;

namespace lumvale {

class QtFileSelectorPlugin final : public engine::FileSelectorPlugin {
public:
    QtFileSelectorPlugin() = default;
    ~QtFileSelectorPlugin() override;
    QtFileSelectorPlugin(const QtFileSelectorPlugin&) = delete;
    QtFileSelectorPlugin& operator=(const QtFileSelectorPlugin&) = delete;

    base::Future<std::optional<std::string>> openFile(std::vector<engine::FileTypeGroup> acceptedTypes) override;

private:
    std::vector<QPointer<QFileDialog>> _open;
};

}  // namespace lumvale
