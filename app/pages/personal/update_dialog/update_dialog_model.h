#pragma once
// The update dialog's controller: what its view draws of one offered release and its
// download, and the two buttons.
#include "app/update/update_dialog_context.h"
#include "app/update/update_util.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lumvale {

// Thread rule: UI thread. It lives as long as the dialog's route; the release and the
// actions are fixed, the progress follows the dialog's own notifier. Not guaranteed: a
// button pressed while the dialog is closing still runs its action.
class UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update manager's dialog")
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)
    Q_PROPERTY(bool force READ force CONSTANT)
    // Null before the download starts, else the fraction from 0 to 1.
    Q_PROPERTY(QVariant progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY progressChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY progressChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY progressChanged)
    Q_PROPERTY(bool laterVisible READ laterVisible NOTIFY progressChanged)

public:
    // The texts come from `util` now: the model keeps no reference to it.
    UpdateDialogModel(UpdateDialogRequest request, const UpdateUtil& util);

    // The dialog's own context, which its actions get; set once the route is shown.
    void setContext(std::shared_ptr<UpdateDialogContext> context) { _context = std::move(context); }

    QString versionText() const { return _versionText; }
    QStringList notes() const { return _notes; }
    bool force() const { return _request.versionInfo.forceUpdate.value_or(false); }
    QVariant progress() const;
    // The dialog is always in desktop mode: a progress means a download runs.
    bool downloading() const { return _request.progress->value().has_value(); }
    double progressValue() const { return _request.progress->value().value_or(0.0); }
    QString percentText() const;
    QString buttonText() const { return downloading() ? _downloadingText : _updateText; }
    bool laterVisible() const { return !force() && !downloading(); }

    // "Update Now": nothing while downloading.
    Q_INVOKABLE void update();
    // "Later".
    Q_INVOKABLE void later();

signals:
    void progressChanged();

private:
    UpdateDialogRequest _request;
    QString _versionText;
    QString _updateText;
    QString _downloadingText;
    QStringList _notes;
    std::shared_ptr<UpdateDialogContext> _context;
};

}  // namespace lumvale
