/*
 * Turns an update request into the texts, progress values and button actions of a dialog. The
 * fixed texts are computed once in the constructor; progress is read live from the request's
 * notifier, whose change signal is passed on as `progressChanged`.
 */
#include "app/pages/personal/update_dialog/update_dialog_model.h"

#include <cmath>

namespace lumvale {

UpdateDialogModel::UpdateDialogModel(UpdateDialogRequest request, const UpdateUtil& util)
    : _request(std::move(request)),
      _versionText(QString::fromStdString(UpdateUtil::formatVersionDisplay(_request.versionInfo.version.value_or("")))),
      _updateText(QString::fromStdString(util.desktopUpdateButtonText(false))),
      _downloadingText(QString::fromStdString(util.desktopUpdateButtonText(true))) {
    for (const std::string& line : util.getUpdateDescription(_request.versionInfo)) {
        _notes.append(QString::fromStdString(line));
    }
    connect(_request.progress.get(), &DesktopUpdateProgress::changed, this, &UpdateDialogModel::progressChanged);
}

// Gives QML a real null before the download; an empty QVariant would arrive there as undefined.
QVariant UpdateDialogModel::progress() const {
    const auto& value = _request.progress->value();
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// Rounded to the nearest whole: 0.426 gives "43%", and no progress gives "0%".
QString UpdateDialogModel::percentText() const {
    return QString::number(static_cast<long long>(std::lround(progressValue() * 100))) + QLatin1Char('%');
}

void UpdateDialogModel::update() {
    if (downloading() || !_context || !_request.onUpdate) return;
    _request.onUpdate(_context);
}

void UpdateDialogModel::later() {
    if (!_context || !_request.onCancel) return;
    _request.onCancel(_context);
}

}  // namespace lumvale
