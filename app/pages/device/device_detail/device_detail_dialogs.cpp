/*
 * Pushes the detail screen's dialogs as routes and turns each route's result into a typed answer.
 * A dialog state closes its route with a QVariant; the coroutine that pushed the route resumes
 * with it and checks its type, so a close without an answer reads as no name or as false. The two
 * alerts go through the alert helper instead, and the warning learns its answer from a callback.
 */
#include "app/pages/device/device_detail/device_detail_dialogs.h"

#include "app/utils/lumvale_code.h"
#include "app/widgets/theme/modal_dialog_route.h"
#include "app/widgets/theme/ox_input_dialog.h"

#include <memory>

namespace lumvale {

void DeviceNameDialogState::confirm() {
    // A confirm that arrives while the route is already closing must not close it a second time.
    if (closing()) return;
    if (text().trimmed().isEmpty()) {
        setShowError(true);
        return;
    }
    // Only the blank test trims: " Hall " closes with its spaces kept, while "   " leaves the
    // dialog open with the error.
    close(text());
}

AccessCodeQrDialogState::AccessCodeQrDialogState(AppNavigator& navigator, const DeviceAccessCodeModel& code,
                                                 QObject* parent)
    : QObject(parent),
      _navigator(navigator),
      _code(QString::fromStdString(code.code)),
      _expiresAtMs(code.expiresAtMs) {}

QString AccessCodeQrDialogState::formattedCode() const { return formatLumvaleCode(_code); }

void AccessCodeQrDialogState::close() {
    // The flag is not reset, so a tap and the countdown arriving together ask for one close, not
    // two.
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, QVariant());
}

base::Future<std::optional<std::string>> NavigatorDeviceDetailDialogs::askName(NewRoute route) {
    const base::Future<QVariant> closing = _navigator.push(std::move(route));
    const QVariant name = co_await closing;
    // The type tells a cancel from an answer: anything but a QString gives nullopt, so callers
    // need no special cancel value.
    if (name.metaType() != QMetaType::fromType<QString>()) co_return std::nullopt;
    co_return name.toString().toStdString();
}

base::Future<std::optional<std::string>> NavigatorDeviceDetailDialogs::askClientName(std::string title,
                                                                                    std::string initialName) {
    return askName(ModalDialogRoute::route(
        QStringLiteral("/deviceClientNameDialog"), QStringLiteral("DeviceClientNameDialog"),
        std::make_unique<DeviceNameDialogState>(_navigator, QString::fromStdString(title),
                                                QString::fromStdString(initialName))));
}

base::Future<std::optional<std::string>> NavigatorDeviceDetailDialogs::askNewName(std::string initialName) {
    return askName(OxInputDialog::route(
        QStringLiteral("/deviceEditNameDialog"), QStringLiteral("DeviceEditNameDialog"),
        std::make_unique<DeviceNameDialogState>(_navigator, QString(), QString::fromStdString(initialName))));
}

base::Future<bool> NavigatorDeviceDetailDialogs::confirmRemoveAccessCode() {
    const base::Future<QVariant> closing = _navigator.push(
        ModalDialogRoute::route(QStringLiteral("/deviceRemoveAccessCodeDialog"),
                                QStringLiteral("DeviceRemoveAccessCodeDialog"),
                                std::make_unique<ConfirmDialogState>(_navigator)));
    const QVariant confirmed = co_await closing;
    // The type is tested first because toBool() would also turn a non-zero number into true.
    co_return confirmed.metaType() == QMetaType::fromType<bool>() && confirmed.toBool();
}

base::Future<bool> NavigatorDeviceDetailDialogs::confirmWarning(std::string title, std::string text) {
    // Shared with the confirm callback, so the flag stays valid however long the alert keeps that
    // callback. It is read only after the alert has closed; without a confirm it is still false.
    auto confirmed = std::make_shared<bool>(false);
    const base::Future<void> closed = _alerts.showReplacing(
        QStringLiteral("base_confirm"), QString::fromStdString(text), [confirmed] { *confirmed = true; },
        QString::fromStdString(title), QStringLiteral("base_cancel"), QColor::fromRgba(warningColor), {}, true);
    co_await closed;
    co_return *confirmed;
}

base::Future<void> NavigatorDeviceDetailDialogs::notify(std::string title, std::string text, std::string button) {
    const base::Future<QVariant> closed = _alerts.show(AlertOptions{.confirmText = QString::fromStdString(button),
                                                                    .title = QString::fromStdString(title),
                                                                    .contentText = QString::fromStdString(text)});
    co_await closed;
}

base::Future<void> NavigatorDeviceDetailDialogs::showAccessCodeQr(DeviceAccessCodeModel code) {
    NewRoute route = ModalDialogRoute::route(QStringLiteral("/deviceAccessCodeQrDialog"),
                                             QStringLiteral("DeviceAccessCodeQrDialog"),
                                             std::make_unique<AccessCodeQrDialogState>(_navigator, code));
    // No answer is read from this route, so dismissing it by the barrier ends the same way as the
    // OK button.
    route.barrierDismissible = true;
    const base::Future<QVariant> closed = _navigator.push(std::move(route));
    co_await closed;
}

}  // namespace lumvale
