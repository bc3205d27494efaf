/*
 * Builds a dialog for one existing file, narrows it by the accepted groups and hands it to
 * chooseInFileDialog, whose future completes when the dialog finishes. Dialogs on screen are
 * tracked in _open, which the destructor uses to reject them, so their futures complete empty.
 */
#include "plugins/file_selector/qt_file_selector_plugin.h"

#include "plugins/file_dialog_choice.h"

#include <QStringList>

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

QtFileSelectorPlugin::~QtFileSelectorPlugin() { cancelFileDialogs(_open); }

base::Future<std::optional<std::string>> QtFileSelectorPlugin::openFile(std::vector<engine::FileTypeGroup> acceptedTypes) {
    // Has no parent to delete it; chooseInFileDialog makes it delete itself on close.
    auto* dialog = new QFileDialog();
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // With no groups the dialog keeps its default filter, which shows all files.
    if (!acceptedTypes.empty()) dialog->setNameFilters(nameFilters(acceptedTypes));
    return chooseInFileDialog(dialog, _open);
}

}  // namespace lumvale
