#pragma once
// The one way the desktop's file dialogs are shown: without a nested event loop, the
// caller awaiting the user's choice while the UI runs on.
#include "base/async/future.h"

#include <QFileDialog>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// Opens `dialog` (deleted once closed) and completes with the first path the user chose,
// none when the dialog was cancelled or closed. `open` keeps the dialogs still on screen,
// so that their owner can close them as cancelled. Thread rule: UI thread, with a QApplication.
inline base::Future<std::optional<std::string>> chooseInFileDialog(QFileDialog* dialog,
                                                                   std::vector<QPointer<QFileDialog>>& open) {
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
    std::erase_if(open, [](const QPointer<QFileDialog>& shown) { return shown.isNull(); });
    open.emplace_back(dialog);
    dialog->open();
    return result->future();
}

// Closes every dialog still on screen as cancelled.
inline void cancelFileDialogs(const std::vector<QPointer<QFileDialog>>& open) {
    for (const auto& dialog : open) {
        if (dialog) dialog->reject();
    }
}

}  // namespace lumvale
