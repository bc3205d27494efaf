#include "plugins/file_selector/qt_file_selector_plugin.h"

#include <QFileDialog>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace lumvale {

namespace {

// "Images (*.png *.jpg)" per group, as the dialog's name filters read them.
QStringList nameFilters(const std::vector<engine::FileTypeGroup>& groups) {
    QStringList filters;
    for (const engine::FileTypeGroup& group : groups) {
        QStringList patterns;
        for (const std::string& extension : group.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        filters << QString::fromStdString(group.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

}  // namespace

QtFileSelectorPlugin::~QtFileSelectorPlugin() {
    for (const auto& dialog : _open) {
        if (dialog) dialog->reject();
    }
}

base::Future<std::optional<std::string>> QtFileSelectorPlugin::openFile(std::vector<engine::FileTypeGroup> acceptedTypes) {
    auto* dialog = new QFileDialog();
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!acceptedTypes.empty()) dialog->setNameFilters(nameFilters(acceptedTypes));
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
