#pragma once
// The forgotten-password screen's controller: checks the address, asks the control plane
// to mail a reset link, and switches between the entry and the sent view.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;
class AppToastPort;
class TranslationPort;

struct ForgetPasswordServices {
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
};

// The controller's outward effects; an empty one takes its default over the services.
struct ForgetPasswordOperations {
    std::function<base::Future<CloudService::Response>(base::Json query)> resetPasswordByEmail;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    std::function<void()> back;
};

// Thread rule: UI thread only. The controller goes with its route; a reply that arrives
// after that is dropped (no toast, no state change). Not guaranteed: that a mail was
// sent; the control plane answers the same for an address it does not know.
class ForgetPasswordLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString emailInput READ emailInput NOTIFY stateChanged)
    Q_PROPERTY(bool isEmailSent READ isEmailSent NOTIFY stateChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
    Q_PROPERTY(bool hasEmailError READ hasEmailError NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)

public:
    explicit ForgetPasswordLogic(ForgetPasswordServices services, ForgetPasswordOperations operations = {},
                                 QObject* parent = nullptr);

    // The input as typed, and trimmed.
    QString emailInput() const { return _emailInput; }
    QString emailText() const { return _emailInput.trimmed(); }
    bool isEmailSent() const { return _isEmailSent; }
    QString emailError() const { return _emailError.value_or(QString()); }
    bool hasEmailError() const { return _emailError && !_emailError->isEmpty(); }
    bool isSending() const { return _isSending; }

    // This screen's own address rule: dotted or quoted local part; dotted ASCII domain with
    // a top-level label of two letters or more, or a bracketed IPv4 literal.
    static bool isValidEmail(const QString& text);

    // An edit of the input with CJK characters dropped, as {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatEmailEdit(const QString& oldText, int oldCaret, const QString& newText,
                                            int newCaret) const;
    // The input changed (typed or cleared): a shown error goes.
    Q_INVOKABLE void onEmailChanged(const QString& text);
    // Checks the address and asks for the reset link; nothing while a request runs. An
    // error of the request reaches the caller.
    base::Future<void> handleResend();
    Q_INVOKABLE void resend();
    // The sent view goes back to the entry view; the entry view leaves the screen.
    Q_INVOKABLE void backAction();

signals:
    void stateChanged();
    // Whatever holds the keyboard focus gives it up.
    void focusCleared();

private:
    ForgetPasswordServices _services;
    ForgetPasswordOperations _ops;
    QString _emailInput;
    bool _isEmailSent = false;
    std::optional<QString> _emailError;
    bool _isSending = false;
    TextInputFormatters _emailFormatters;
};

}  // namespace lumvale
