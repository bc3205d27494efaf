#pragma once
// The binding-code page's controller: submits an 8-letter code that binds a gateway
// device to the account, reads the control plane's answer, keeps the lock the control
// plane imposes after wrong codes (its end stored in epoch milliseconds, so it
// survives leaving the page and restarting), signs the user out when the user token
// was refused, and leaves the page the way its opener asked ("fromPage").
//
// Thread rule: UI thread only. One submission at a time; the lock's one-second tick is
// the only timer, replaced (never doubled) by every recomputation. The displayed lock
// always follows the stored end, never a counter. Not guaranteed: a submission whose
// page was left finishes its request; its result changes only this controller.
#include "app/network/_dio/lumvale/base_response.h"
#include "app/pages/device/binding_code/binding_code_verify_result.h"
#include "app/widgets/app_lifecycle.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class TranslationPort;

namespace BindingCodeInputStatus {
Q_NAMESPACE
QML_NAMED_ELEMENT(BindingCodeInputStatus)

enum Value { normal, failed };
Q_ENUM_NS(Value)

}  // namespace BindingCodeInputStatus

// The controller's outside calls.
struct BindingCodeServices {
    using Reply = BaseResponse<base::Json>;

    base::Clock& clock;
    const TranslationPort& texts;
    // The bind request with {"bindCode"}.
    std::function<base::Future<Reply>(base::Json body)> bind;
    std::function<void(const std::string&)> showSuccess;
    std::function<void(const std::string&)> showFailure;
    // Navigates back with a route result.
    std::function<void(const QString& result)> closePage;
    // The drawer's device count.
    std::function<base::Future<void>()> refreshDeviceCount;
    // Replaces the page with the device list.
    std::function<void()> navigateToDeviceList;
    // The stored end of the lock, epoch milliseconds; saving none deletes it.
    std::function<std::optional<std::int64_t>()> readLockUntil;
    std::function<base::Future<void>(std::optional<std::int64_t>)> saveLockUntil;
    // The sign-out after a refused user token.
    std::function<base::Future<void>()> forceLogout;
    // Opens the help sheet; empty: none.
    std::function<void()> showHelp = {};
    // Null: no foreground recomputation.
    AppLifecycle* lifecycle = nullptr;
};

class BindingCodeLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString bindingCode READ bindingCode WRITE setBindingCode NOTIFY bindingCodeChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int lockSecondsRemaining READ lockSecondsRemaining NOTIFY lockSecondsRemainingChanged)
    Q_PROPERTY(lumvale::BindingCodeInputStatus::Value inputStatus READ inputStatus NOTIFY inputStatusChanged)
    Q_PROPERTY(bool inputFailed READ inputFailed NOTIFY inputStatusChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(bool inputLocked READ isInputLocked NOTIFY inputLockedChanged)
    Q_PROPERTY(QString formattedTime READ formattedTime NOTIFY lockSecondsRemainingChanged)

public:
    using Reply = BindingCodeServices::Reply;

    static constexpr const char* routeName = "/bindingCodePage";
    static constexpr const char* registration = "BindingCodeLogic";
    // The selected index that selects no cell.
    static constexpr int noCell = 20;
    static constexpr base::Duration lockTick{1000};
    // The control plane's codes for a refused user token.
    static constexpr std::int64_t userTokenInvalidCodes[] = {-1002, 10000002};

    // `fromPage`: the opener's argument ("deviceList", "deviceGuide", or empty). The
    // stored lock is restored at once.
    BindingCodeLogic(BindingCodeServices services, QString fromPage, QObject* parent = nullptr);
    ~BindingCodeLogic() override;
    BindingCodeLogic(const BindingCodeLogic&) = delete;
    BindingCodeLogic& operator=(const BindingCodeLogic&) = delete;

    // Restores the lock again and follows the application's foreground.
    void onInit();
    void onClose();

    // Nothing unless the code is 8 letters after normalising and input is not locked.
    base::Future<void> submitBindingCode(QString code);
    Q_INVOKABLE void submitFromView(const QString& code);
    Q_INVOKABLE bool isInputLocked() const { return _lockSecondsRemaining > 0 || _isSubmitting; }
    // "m:ss" of the remaining lock.
    QString formattedTime() const;
    Q_INVOKABLE void resetInputStatus();
    Q_INVOKABLE void showHelpSheet();
    void didChangeAppLifecycleState(AppLifecycleState::Value state);

    BindingCodeVerifyResult _parseBindingResult(const Reply& reply) const;
    std::string _fallbackFailureMessage(const Reply& reply) const;
    base::Future<void> _startLockCountdown(std::int64_t seconds);
    void _syncLockCountdown();
    void _clearLockState();
    base::Future<void> _persistLock(std::optional<std::int64_t> untilMs);
    void _restorePersistedLock();
    std::int64_t _remainingSecondsUntil(std::int64_t untilMs) const;

    QString bindingCode() const { return _bindingCode; }
    void setBindingCode(const QString& code);
    int selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(int index);
    int lockSecondsRemaining() const { return _lockSecondsRemaining; }
    BindingCodeInputStatus::Value inputStatus() const { return _inputStatus; }
    bool inputFailed() const { return _inputStatus == BindingCodeInputStatus::failed; }
    bool isSubmitting() const { return _isSubmitting; }
    const std::optional<std::int64_t>& lockUntilMs() const { return _lockUntil; }

signals:
    void bindingCodeChanged();
    void selectedIndexChanged();
    void lockSecondsRemainingChanged();
    void inputStatusChanged();
    void isSubmittingChanged();
    void inputLockedChanged();

private:
    base::Future<void> _submit(QString code);
    base::Future<void> _afterBound();
    void _setLockSecondsRemaining(int seconds);
    void _setInputStatus(BindingCodeInputStatus::Value status);
    void _setIsSubmitting(bool value);
    std::int64_t _nowMs() const;

    BindingCodeServices _services;
    QString _fromPage;
    QString _bindingCode;
    int _selectedIndex = 0;
    int _lockSecondsRemaining = 0;
    BindingCodeInputStatus::Value _inputStatus = BindingCodeInputStatus::normal;
    bool _isSubmitting = false;
    base::Timer _lockTimer;
    std::optional<std::int64_t> _lockUntil;
    QMetaObject::Connection _lifecycleConnection;
    bool _closed = false;

    // Last member: coroutines still waiting when the controller goes check it first.
    base::Lifetime _lifetime;
};

}  // namespace lumvale
