#pragma once
// The device detail screen's dialogs as dialog routes on the navigator: the client-name
// and edit-name dialogs (one state for both: the field's filters and the refusal of a
// blank name), the access-code removal's confirmation, the QR dialog that closes itself
// when its code expires, and the alerts through OxAlertDialog. Each dialog closes with
// its answer and calls no service; the page steps act on it. The back action closes the
// client-name, removal and QR dialogs as their cancel (or OK) does; the edit-name dialog,
// on the input dialog's frame, and the alerts refuse it.
#include "app/pages/device/device_detail/device_detail_page_steps.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/confirm_dialog_state.h"
#include "app/widgets/theme/name_dialog_state.h"
#include "app/widgets/theme/ox_alert_dialog.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A name dialog's state, its route's controller. The field drops Chinese characters and
// takes at most `maxLength` characters; a confirm closes with the text as typed unless it
// is blank, which shows the error. Thread rule: UI thread.
class DeviceNameDialogState : public NameDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the device detail screen for its dialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int maxLength READ maxLengthOf CONSTANT)

public:
    static constexpr int maxLength = 16;

    DeviceNameDialogState(AppNavigator& navigator, QString title, QString initialName, QObject* parent = nullptr)
        : NameDialogState(navigator, std::move(initialName), nameFormatters(maxLength), parent),
          _title(std::move(title)) {}

    QString title() const { return _title; }
    int maxLengthOf() const { return maxLength; }

    Q_INVOKABLE void confirm() override;

private:
    QString _title;
};

// The QR dialog's route controller: one pending code, its formatted text and expiry.
// Thread rule: UI thread. Its view's countdown closes it when the code expires, if its
// route is still on top then.
class AccessCodeQrDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the device detail screen for its dialog")
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString formattedCode READ formattedCode CONSTANT)
    Q_PROPERTY(qint64 expiresAtMs READ expiresAtMs CONSTANT)

public:
    AccessCodeQrDialogState(AppNavigator& navigator, const DeviceAccessCodeModel& code, QObject* parent = nullptr);

    QString code() const { return _code; }
    QString formattedCode() const;
    qint64 expiresAtMs() const { return _expiresAtMs; }

    // The OK button, and the countdown reaching zero.
    Q_INVOKABLE void close();

private:
    AppNavigator& _navigator;
    QString _code;
    qint64 _expiresAtMs;
    bool _closing = false;
};

// The dialogs of the detail screen on the application's navigator and alerts.
// Thread rule: UI thread; the navigator and the alerts outlive it.
class NavigatorDeviceDetailDialogs final : public DeviceDetailDialogs {
public:
    // The alert of the expired codes' notice reads this in every language.
    static constexpr const char* okInEveryLanguage = "OK";
    // The confirm button of the warning alerts.
    static constexpr QRgb warningColor = 0xFFE04C7E;

    NavigatorDeviceDetailDialogs(AppNavigator& navigator, OxAlertDialog& alerts)
        : _navigator(navigator), _alerts(alerts) {}

    base::Future<std::optional<std::string>> askClientName(std::string title, std::string initialName) override;
    base::Future<std::optional<std::string>> askNewName(std::string initialName) override;
    base::Future<bool> confirmRemoveAccessCode() override;
    base::Future<bool> confirmWarning(std::string title, std::string text) override;
    base::Future<void> notify(std::string title, std::string text, std::string button) override;
    base::Future<void> showAccessCodeQr(DeviceAccessCodeModel code) override;

private:
    base::Future<std::optional<std::string>> askName(NewRoute route);

    AppNavigator& _navigator;
    OxAlertDialog& _alerts;
};

}  // namespace lumvale
