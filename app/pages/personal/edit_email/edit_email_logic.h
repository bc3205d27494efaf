#pragma once
// The e-mail change's controller: proves the current address with a mailed code, then
// binds the new address with a second mailed code, with a resend countdown on the clock.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class TranslationPort;
class UserController;

enum class EditEmailStep { verifyCurrent, bindNew };

// What the page closes with once the new address is bound.
struct EditEmailResult {
    bool isUpdated = true;
};

struct EditEmailServices {
    // Null: no user controller is registered, and the held user is not updated.
    UserController* users = nullptr;
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
    base::Clock& clock;
};

// The controller's outward effects; an empty one takes its default over the services.
struct EditEmailOperations {
    std::function<base::Future<CloudService::Response>(const std::string& address)> sendCurrentEmailCode;
    std::function<base::Future<CloudService::Response>(const std::string& address)> sendNewEmailCode;
    std::function<base::Future<CloudService::Response>(const std::string& address, const std::string& code)>
        checkCurrentEmailCode;
    std::function<base::Future<CloudService::Response>(const std::string& address, const std::string& code)>
        checkNewEmailCode;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    // Closes the page with `result` for its opener.
    std::function<void(const QVariant& result)> closePage;
};

// Thread rule: UI thread only. It lives as long as its route; a reply that arrives after
// that is dropped (no flag change, no toast, no navigation). Not guaranteed: that the
// control plane still holds a code once the countdown has run out.
class EditEmailLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVerifyCurrentStep READ isVerifyCurrentStep NOTIFY stateChanged)
    Q_PROPERTY(QString emailInput READ emailInput NOTIFY stateChanged)
    Q_PROPERTY(QString codeInput READ codeInput NOTIFY stateChanged)
    Q_PROPERTY(bool isSendingCode READ isSendingCode NOTIFY stateChanged)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY stateChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY stateChanged)
    Q_PROPERTY(bool hasSentCode READ hasSentCode NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY stateChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY stateChanged)
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY stateChanged)
    Q_PROPERTY(QString sendCodeText READ sendCodeText NOTIFY stateChanged)
    Q_PROPERTY(bool canTapSubmit READ canTapSubmit NOTIFY stateChanged)

public:
    static constexpr const char* kRegistration = "EditEmailLogic";
    static constexpr int kResendSeconds = 60;
    static constexpr base::Duration kResendTick{1000};
    static constexpr std::int64_t kWrongCurrentCode = 10001046;
    static constexpr std::int64_t kEmailTaken = -2006;

    // `arguments`: the route's; a map whose "email" is text gives the current address.
    EditEmailLogic(EditEmailServices services, const QVariant& arguments, EditEmailOperations operations = {},
                   QObject* parent = nullptr);
    ~EditEmailLogic() override;

    // The step and the fields from the current address.
    void onInit();
    // The countdown stops.
    void onClose();

    static bool _isValidEmail(const QString& text);
    static bool _isValidVerificationCode(const QString& text);

    const QString& initialEmail() const { return _initialEmail; }
    EditEmailStep step() const { return _step; }
    bool isVerifyCurrentStep() const { return _step == EditEmailStep::verifyCurrent; }
    QString emailInput() const { return _emailInput; }
    QString codeInput() const { return _codeInput; }
    bool isSendingCode() const { return _isSendingCode; }
    bool isCountingDown() const { return _isCountingDown; }
    int resendSeconds() const { return _resendSeconds; }
    bool hasSentCode() const { return _hasSentCode; }
    bool isSubmitting() const { return _isSubmitting; }
    QString infoText() const;
    QString actionText() const;
    bool canSendCode() const;
    QString sendCodeText() const;
    bool canTapSubmit() const;

    Q_INVOKABLE void onEmailChanged(const QString& text);
    Q_INVOKABLE void onVerificationCodeChanged(const QString& text);
    // Edits of the two fields through their formatters, as {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatEmailEdit(const QString& oldText, int oldCaret, const QString& newText,
                                            int newCaret) const;
    Q_INVOKABLE QVariantMap formatCodeEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;

    // An error of the request reaches the caller once the busy flag is cleared.
    base::Future<void> sendCode();
    base::Future<void> submit();
    Q_INVOKABLE void sendCodeTapped();
    Q_INVOKABLE void submitTapped();

signals:
    void stateChanged();
    // Both fields are emptied (the page then shows them empty).
    void fieldsCleared();

private:
    void _startResendCountdown();
    void _resetResendCountdown();
    void _onResendTick();
    void _enterBindNewStep();
    std::string _resolveSendCodeFailureMessage(const CloudService::Response& reply) const;
    std::string _resolveSubmitFailureMessage(const CloudService::Response& reply) const;
    void _showInvalidEmail() const;

    EditEmailServices _services;
    EditEmailOperations _ops;
    QString _initialEmail;
    EditEmailStep _step = EditEmailStep::verifyCurrent;
    QString _emailInput;
    QString _codeInput;
    bool _isSendingCode = false;
    bool _isCountingDown = false;
    int _resendSeconds = kResendSeconds;
    bool _hasSentCode = false;
    bool _isSubmitting = false;
    base::Timer _resendTimer;
    TextInputFormatters _emailFormatters;
    TextInputFormatters _codeFormatters;
};

}  // namespace lumvale

Q_DECLARE_METATYPE(lumvale::EditEmailResult)
