#pragma once
// The account deletion's controller: the acknowledgement, the request that mails the
// deletion link to the account's address, and the way back to the account page.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "base/async/future.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class SideSlideRegistry;
class TranslationPort;
class UserController;

struct DeleteAccountServices {
    // Null: no user controller is registered, so no address is known.
    UserController* users = nullptr;
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
    SideSlideRegistry& drawer;
};

// The controller's outward effects; an empty one takes its default over the services.
struct DeleteAccountOperations {
    // Asks for the deletion mail to `address`; yields whether the control plane accepted.
    std::function<base::Future<bool>(const std::string& address)> sendDeleteEmail;
    // Reloads the signed-in user a little later, through the drawer when one shows.
    std::function<void()> scheduleUserInfoRefresh;
    std::function<void()> navigateToAccounts;
};

// Thread rule: UI thread only. It lives as long as its route; a reply that arrives after
// that is dropped (no flag change, no toast, no navigation). Nothing is stored: the
// account is deleted, if at all, from the mailed link outside the client. Not
// guaranteed: that the mail arrives.
class DeleteAccountLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAgreed READ isAgreed NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(bool isEmailSent READ isEmailSent NOTIFY stateChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    // The sent view's two texts as styled text, the address and the minutes in bold and
    // every piece escaped.
    Q_PROPERTY(QString sentTipText READ sentTipText NOTIFY stateChanged)
    Q_PROPERTY(QString sentDescText READ sentDescText NOTIFY stateChanged)

public:
    static constexpr const char* kRegistration = "DeleteAccountLogic";
    // How long the mailed link stays valid, as the sent view tells it.
    static constexpr const char* kLinkMinutes = "30";

    explicit DeleteAccountLogic(DeleteAccountServices services, DeleteAccountOperations operations = {},
                                QObject* parent = nullptr);

    bool isAgreed() const { return _isAgreed; }
    bool isSending() const { return _isSending; }
    bool isEmailSent() const { return _isEmailSent; }
    QString userEmail() const;
    bool canSubmit() const { return _isAgreed && !_isSending && !userEmail().isEmpty(); }
    QString sentTipText() const;
    QString sentDescText() const;

    // `text` split at each `mark`: the part before the first, `value` in bold, then the
    // other parts joined by the plain `value`; all escaped for styled text.
    static QString boldSpans(const QString& text, const QString& mark, const QString& value);

    Q_INVOKABLE void toggleAgreed();
    // An error of the request reaches the caller once the busy flag is cleared.
    base::Future<void> sendDeleteAccountEmail();
    Q_INVOKABLE void confirmTapped();
    Q_INVOKABLE void onOkPressed();

signals:
    void stateChanged();

private:
    base::Future<bool> _sendDeleteAccountEmail(std::string address);
    void _defaultNavigateToAccounts();

    DeleteAccountServices _services;
    DeleteAccountOperations _ops;
    bool _isAgreed = false;
    bool _isSending = false;
    bool _isEmailSent = false;
};

}  // namespace lumvale
