#include "app/utils/log_export/qt_folder_picker.h"

#include <QFileDialog>

#include <algorithm>
#include <memory>

namespace lumvale {

QtFolderPicker::~QtFolderPicker() {
    for (const auto& dialog : _open) {
        if (dialog) dialog->reject();
    }
}

base::Future<std::optional<std::string>> QtFolderPicker::pickFolder(const std::string& title) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto result = std::make_shared<base::Completer<std::optional<std::string>>>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, result](int code) {
        if (result->isCompleted()) return;
        const QStringList chosen = dialog->selectedFiles();
        if (code == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) {
            result->complete(chosen.first().toStdString());
        } else {
            result->complete(std::nullopt);
        }
    });
    std::erase_if(_open, [](const QPointer<QFileDialog>& open) { return open.isNull(); });
    _open.emplace_back(dialog);
    dialog->open();
    return result->future();
}

}  // namespace lumvale
