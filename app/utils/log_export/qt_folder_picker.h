#pragma once
// The folder picker as the platform's folder dialog, shown without a nested
// event loop: the caller awaits the user's choice while the UI runs on.
//
// Thread rule: UI thread only, with a QApplication. Not guaranteed: a dialog
// still open when the picker is destroyed is closed as cancelled.
#include "app/utils/log_export/folder_picker.h"

#include <QPointer>

#include <vector>

class QFileDialog;

namespace lumvale {

class QtFolderPicker final : public FolderPicker {
public:
    QtFolderPicker() = default;
    ~QtFolderPicker() override;
    QtFolderPicker(const QtFolderPicker&) = delete;
    QtFolderPicker& operator=(const QtFolderPicker&) = delete;

    base::Future<std::optional<std::string>> pickFolder(const std::string& title) override;

private:
    std::vector<QPointer<QFileDialog>> _open;
};

}  // namespace lumvale
