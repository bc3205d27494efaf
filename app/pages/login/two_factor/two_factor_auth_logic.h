#pragma once
// The two-factor page's controller: six code cells filled by typing, deleting or pasting,
// the authenticator and e-mail methods, the trust choice, the e-mail code with its resend
// countdown, and the check, which hands control back to whoever opened the page.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;
class AppToastPort;
class ClipboardTextReader;
class TranslationPort;

// The two ways of getting a code; the order is the tabs' order.
enum class TwoFactorMethod { authenticator, email };

// The opener's e-mail code request: sends the request map and answers like a check (the
// same shape as the check, so it crosses the navigator as one).
using TwoFactorResend = TwoFactorSubmit;

// The outcome of a check or of an e-mail code request.
struct ActionResult {
    bool success = false;
    std::optional<std::string> message;
};

// What the controller reaches, as the owner hands it.
struct TwoFactorAuthServices {
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    ClipboardTextReader& clipboard;
    // The resend label's texts.
    const TranslationPort& texts;
    base::Clock& clock;
    // Runs a task after the next frame has been drawn.
    std::function<void(std::function<void()>)> afterNextFrame;
};

// The controller's outward effects; an empty one takes its default over the services.
struct TwoFactorAuthOperations {
    std::function<base::Future<CloudService::Response>(base::Json body)> appCheck2FAReq;
    std::function<base::Future<CloudService::Response>(base::Json query)> appSend2FAEmailCodeReq;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    std::function<void(const QString& route, const QVariant& arguments)> offNamed;
    std::function<void(const QVariant& result)> back;
    std::function<base::Future<QString>()> readClipboard;
    std::function<void(std::function<void()>)> afterNextFrame;
};

// Thread rule: UI thread only. The controller goes with its route; every reply, tick and
// post-frame step first checks that it is still there (and a paste that the method did
// not change). Not guaranteed: a check accepted by the control plane after the page has
// gone is dropped.
class TwoFactorAuthLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList cellTexts READ cellTexts NOTIFY cellsChanged)
    Q_PROPERTY(int focusedCell READ focusedCell NOTIFY focusRequested)
    Q_PROPERTY(bool isEmailMethod READ isEmailMethod NOTIFY stateChanged)
    Q_PROPERTY(int currentMethod READ currentMethodIndex NOTIFY stateChanged)
    Q_PROPERTY(bool trustDevice READ trustDevice NOTIFY stateChanged)
    Q_PROPERTY(bool hasCodeError READ hasCodeError NOTIFY stateChanged)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY stateChanged)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool isResending READ isResending NOTIFY stateChanged)
    Q_PROPERTY(bool hasSentCode READ hasSentCode NOTIFY stateChanged)
    Q_PROPERTY(QString code READ code NOTIFY stateChanged)
    Q_PROPERTY(QString emailAddress READ emailAddress CONSTANT)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY stateChanged)

public:
    static constexpr int kCellCount = 6;
    static constexpr int kResendSeconds = 59;

    // `routeArguments`: the page arguments; anything but a map leaves every default.
    TwoFactorAuthLogic(TwoFactorAuthServices services, const QVariant& routeArguments,
                       TwoFactorAuthOperations operations = {}, QObject* parent = nullptr);
    // Closing: the countdown stops and nothing pending touches the page again.
    ~TwoFactorAuthLogic() override;

    // After the page's first frame: clears the cells, trust on, and focuses the first cell.
    Q_INVOKABLE void onReady();

    QStringList cellTexts() const;
    int focusedCell() const { return _focusedCell; }
    TwoFactorMethod currentMethod() const { return _currentMethod; }
    int currentMethodIndex() const { return static_cast<int>(_currentMethod); }
    bool isEmailMethod() const { return _currentMethod == TwoFactorMethod::email; }
    bool trustDevice() const { return _trustDevice; }
    bool hasCodeError() const { return _hasCodeError; }
    int resendCountdown() const { return _resendCountdown; }
    bool isCountingDown() const { return _isCountingDown; }
    bool isSubmitting() const { return _isSubmitting; }
    bool isResending() const { return _isResending; }
    bool hasSentCode() const { return _hasSentCode; }
    QString code() const { return _code; }
    QString emailAddress() const { return _emailAddress; }
    const base::Json& verifyData() const { return _verifyData; }
    const base::Json& resendData() const { return _resendData; }
    bool canSubmit() const;
    QString resendLabel() const;

    // A cell's text changed (typed, pasted through the field, deleted).
    Q_INVOKABLE void onCodeChanged(int index, const QString& text);
    // A key event of a cell, before the cell's own editing; true when handled.
    Q_INVOKABLE bool handleCodeKeyEvent(int index, int key, int modifiers, bool keyDown);
    // A tap on a cell gives it the keyboard; after a refusal it empties the cells first and
    // gives the first one.
    Q_INVOKABLE void handleCodeCellTap(int index);
    // The keyboard entered the cells' row at `index`: that cell takes it, unless a check runs.
    Q_INVOKABLE void focusCell(int index);
    // The check; nothing unless `canSubmit`. An error of the request reaches the caller.
    base::Future<void> handleDone();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void switchMethod(int method);
    void switchMethod(TwoFactorMethod method);
    Q_INVOKABLE void toggleTrustDevice();
    // The e-mail code request; only for the e-mail method when no request or countdown runs.
    base::Future<void> handleResend();
    Q_INVOKABLE void resend();

    // A cell's edit through the cells' formatters (digits only, at most 6, no CJK), as
    // {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatCellEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;

    // The submission map of the current state.
    base::Json submission() const;
    // The e-mail code request map.
    base::Json resendRequest() const;
    // An opener's outcome: a true/false value, or a map with "success" (else "successed")
    // and "message"; anything else: success when present.
    static ActionResult parseActionResult(const base::Json& value);

signals:
    void stateChanged();
    // The cells' texts were set by the controller: the views take them, caret at the end.
    void cellsChanged();
    // `cell` takes the focus, caret at its end; -1: whatever has the focus loses it.
    void focusRequested(int cell);

private:
    void _resetForCurrentMethod(bool preserveResendState, bool requestFocus);
    void _setCellText(int index, const QString& text);
    void _syncCodeValue();
    void _requestFocus(int index);
    void _dropFocus();
    // After a refusal: empties every cell and clears the error, giving the first cell;
    // else `index` as it is.
    int _startOverIfRefused(int index);
    int _preferredEmptyCodeIndexAfter(int index) const;
    int _previousDeletionTarget(int index) const;
    bool _autoSubmitIfComplete();
    void _fillCodeFrom(int start, const QString& text);
    base::Future<void> _stepBackAfterDeletion(int index);
    base::Future<void> _pasteFromClipboard(int index);
    class ClearedOnExit;
    using Request = std::function<base::Future<CloudService::Response>(base::Json)>;
    // The opener's answer when it gave an operation, else the control plane's reply to `request`.
    static base::Future<ActionResult> _outcome(const TwoFactorSubmit& opener, const Request& request,
                                               base::Json body);
    void _continueFlow(const base::Json& submission);
    std::string _resolvedEmailAddress() const;
    void _startResendCountdown();
    void _stopResendCountdown();
    void _onResendTick();
    // Runs `task` after the next frame unless the page has gone or a check runs by then.
    void _afterNextFrameUnlessBusy(std::function<void()> task);
    void _changed() { emit stateChanged(); }

    TwoFactorAuthServices _services;
    TwoFactorAuthOperations _ops;
    std::array<QString, kCellCount> _cells;
    int _focusedCell = -1;
    TwoFactorMethod _currentMethod = TwoFactorMethod::authenticator;
    bool _trustDevice = true;
    bool _hasCodeError = false;
    int _resendCountdown = kResendSeconds;
    bool _isCountingDown = false;
    bool _isSubmitting = false;
    bool _isResending = false;
    bool _hasSentCode = false;
    QString _code;
    base::Timer _resendTimer;
    QString _emailAddress;
    base::Json _verifyData = base::Json::object();
    base::Json _resendData = base::Json::object();
    QString _successRoute;
    QVariant _successArguments;
    TwoFactorSubmit _onSubmit;
    TwoFactorResend _onResend;
    TwoFactorSuccess _onSuccess;
    TextInputFormatters _cellFormatters;
};

}  // namespace lumvale
