/*
 * Shows a directory-only dialog and returns its outcome as a future; `_open` tracks dialogs still
 * on screen so that the destructor can cancel them.
 */
#include "app/utils/log_export/qt_folder_picker.h"

#include "plugins/file_dialog_choice.h"

namespace lumvale {

QtFolderPicker::~QtFolderPicker() { cancelFileDialogs(_open); }

base::Future<std::optional<std::string>> QtFolderPicker::pickFolder(const std::string& title) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return chooseInFileDialog(dialog, _open);
}

}  // namespace lumvale
