#pragma once
// The user-name change's controller: the naming rules live as the user types, the save on
// the control plane, and the notice once the yearly allowance is used up.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/utils/text_input_formatter.h"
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

// The naming rules; each trims its input first.
class EditNameValidator {
public:
    static bool hasValidLength(const QString& text);
    static bool hasValidStart(const QString& text);
    static bool hasValidCharset(const QString& text);
    static bool isValid(const QString& text);
};

// What the page closes with once the name is saved.
struct EditNameResult {
    bool isSaved = true;
};

struct EditNameServices {
    // Null: no user controller is registered; nothing can be sent without its user.
    UserController* users = nullptr;
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
};

// The controller's outward effects; an empty one takes its default over the services.
struct EditNameOperations {
    std::function<base::Future<CloudService::Response>(base::Json body)> modifyUserInfo;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    // Closes the page with `result` for its opener.
    std::function<void(const QVariant& result)> closePage;
};

// Thread rule: UI thread only. It lives as long as its route; a reply that arrives after
// that is dropped (no flag change, no toast, no navigation). Not guaranteed: that the
// allowance is known before a refusal tells it.
class EditNameLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString initialUserName READ initialUserName CONSTANT)
    Q_PROPERTY(QString usernameInput READ usernameInput NOTIFY stateChanged)
    Q_PROPERTY(bool hasInvalidUsername READ hasInvalidUsername NOTIFY stateChanged)
    Q_PROPERTY(bool showEditForm READ showEditForm NOTIFY stateChanged)
    Q_PROPERTY(QString infoMessage READ infoMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool isChangeLimited READ isChangeLimited NOTIFY stateChanged)
    // Whether each rule line shows as failed: non-empty input that breaks it.
    Q_PROPERTY(bool lengthRuleFailed READ lengthRuleFailed NOTIFY stateChanged)
    Q_PROPERTY(bool startRuleFailed READ startRuleFailed NOTIFY stateChanged)
    Q_PROPERTY(bool charsetRuleFailed READ charsetRuleFailed NOTIFY stateChanged)

public:
    static constexpr const char* kRegistration = "EditNameLogic";
    static constexpr std::int64_t kAllowanceUsed = 10001059;

    explicit EditNameLogic(EditNameServices services, EditNameOperations operations = {}, QObject* parent = nullptr);

    QString initialUserName() const { return _initialUserName; }
    QString usernameInput() const { return _usernameInput; }
    bool hasInvalidUsername() const;
    bool showEditForm() const { return !_isChangeLimited; }
    QString infoMessage() const;
    bool canSubmit() const;
    bool isSubmitting() const { return _isSubmitting; }
    bool isChangeLimited() const { return _isChangeLimited; }
    bool lengthRuleFailed() const { return ruleFailed(&EditNameValidator::hasValidLength); }
    bool startRuleFailed() const { return ruleFailed(&EditNameValidator::hasValidStart); }
    bool charsetRuleFailed() const { return ruleFailed(&EditNameValidator::hasValidCharset); }

    Q_INVOKABLE void onUsernameChanged(const QString& text);
    // An edit of the field with CJK characters dropped, as {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatNameEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;
    // An error of the request reaches the caller once the busy flag is cleared.
    base::Future<void> submit();
    Q_INVOKABLE void submitTapped();

signals:
    void stateChanged();

private:
    bool ruleFailed(bool (*rule)(const QString&)) const;

    EditNameServices _services;
    EditNameOperations _ops;
    QString _initialUserName;
    QString _usernameInput;
    bool _isSubmitting = false;
    bool _isChangeLimited = false;
    TextInputFormatters _nameFormatters;
};

}  // namespace lumvale

Q_DECLARE_METATYPE(lumvale::EditNameResult)
