/*
 * Drives the entry of a six-digit code, from keystrokes, pastes and taps through to the check and
 * the hand-over to the opener. Edits land in `_cells`, `_syncCodeValue` joins them into `_code`,
 * and a completed code submits itself through `handleDone`. `_isSubmitting` blocks edits, focus
 * moves and method switches while a check runs, and after a refusal a digit key, the paste
 * shortcut or a tap starts the code over. Work that resumes later holds a QPointer and tests it
 * before touching the controller. The constructor only reads arguments and fills in operations;
 * `onReady` must follow to place the focus.
 */
#include "app/pages/login/two_factor/two_factor_auth_logic.h"

#include "app/common/clipboard_text_reader.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "base/async/combinators.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace lumvale {

namespace {

constexpr base::Duration kResendTick{1000};

// Keeps ASCII digits only, so "12a 3" gives "123" and digits of other scripts are dropped, which
// `QChar::isDigit` would let through.
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

// An argument map as JSON: given as JSON by the sign-in paths, or as a view's map.
base::Json jsonMapOf(const QVariant& value) {
    // A value that is not an object becomes an empty object, so `submission` and `resendRequest`
    // can set members by name.
    if (value.metaType() == QMetaType::fromType<base::Json>()) {
        const base::Json json = value.value<base::Json>();
        return json.is_object() ? json : base::Json::object();
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact);
        // Parsing runs without exceptions; a failure gives a discarded value, which the object
        // test below turns into an empty map.
        const base::Json json = base::Json::parse(text.toStdString(), nullptr, false);
        return json.is_object() ? json : base::Json::object();
    }
    return base::Json::object();
}

std::optional<std::string> textOf(const base::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

ActionResult resultOfReply(const CloudService::Response& reply) {
    return ActionResult{.success = reply.successed(), .message = reply.msg};
}

}  // namespace

// Clears a busy flag when a request's coroutine ends, however it ends (an error
// included), unless the controller has gone by then.
class TwoFactorAuthLogic::ClearedOnExit {
public:
    ClearedOnExit(QPointer<TwoFactorAuthLogic> owner, bool TwoFactorAuthLogic::*flag) : _owner(owner), _flag(flag) {}
    // A copy would clear the flag when it died, while the request was still running.
    ClearedOnExit(const ClearedOnExit&) = delete;
    ClearedOnExit& operator=(const ClearedOnExit&) = delete;
    ~ClearedOnExit() {
        if (!_owner) return;
        (*_owner).*_flag = false;
        // Tells the views that the flag has fallen; `handleDone` and `handleResend` emit nothing
        // for it on their way out after an error.
        _owner->_changed();
    }

private:
    QPointer<TwoFactorAuthLogic> _owner;
    bool TwoFactorAuthLogic::*_flag;
};

TwoFactorAuthLogic::TwoFactorAuthLogic(TwoFactorAuthServices services, const QVariant& routeArguments,
                                       TwoFactorAuthOperations operations, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _ops(std::move(operations)),
      _cellFormatters(NoChineseTextInputFormatter::append(
          TextInputFormatters{std::make_shared<const DigitsOnlyTextInputFormatter>(),
                              std::make_shared<const LengthLimitingTextInputFormatter>(kCellCount)})) {
    // The lambdas below bind to the services themselves, not to the controller, so a copied
    // operation still works once the controller has gone. `handleDone` relies on this for its
    // success message.
    CloudService& cloud = _services.cloud;
    if (!_ops.appCheck2FAReq) _ops.appCheck2FAReq = [&cloud](base::Json body) { return cloud.appCheck2FAReq(body); };
    if (!_ops.appSend2FAEmailCodeReq) {
        _ops.appSend2FAEmailCodeReq = [&cloud](base::Json query) { return cloud.appSend2FAEmailCodeReq(query); };
    }
    AppToastPort& toasts = _services.toasts;
    if (!_ops.showSuccess) _ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!_ops.showFailure) _ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = _services.router;
    if (!_ops.offNamed) {
        _ops.offNamed = [&router](const QString& route, const QVariant& arguments) {
            (void)router.pushReplacement(route, arguments);
        };
    }
    if (!_ops.back) _ops.back = [&router](const QVariant& result) { router.navigator().pop(result); };
    ClipboardTextReader& clipboard = _services.clipboard;
    if (!_ops.readClipboard) _ops.readClipboard = [&clipboard] { return clipboard.readText(); };
    if (!_ops.afterNextFrame) _ops.afterNextFrame = _services.afterNextFrame;

    // The operations are filled in before this exit, so a route without a map still has them.
    if (routeArguments.metaType() != QMetaType::fromType<QVariantMap>()) return;
    const QVariantMap arguments = routeArguments.toMap();
    // Only the exact text "email" selects that method; anything else keeps the authenticator.
    if (arguments.value(QStringLiteral("initialMethod")).toString() == QStringLiteral("email")) {
        _currentMethod = TwoFactorMethod::email;
    }
    if (arguments.contains(QStringLiteral("emailAddress"))) {
        _emailAddress = arguments.value(QStringLiteral("emailAddress")).toString().trimmed();
    }
    // A missing key gives an invalid variant, which `jsonMapOf` turns into an empty object.
    _verifyData = jsonMapOf(arguments.value(QStringLiteral("verifyData")));
    _resendData = jsonMapOf(arguments.value(QStringLiteral("resendData")));
    _successRoute = arguments.value(QStringLiteral("successRoute")).toString();
    _successArguments = arguments.value(QStringLiteral("successArguments"));
    // A value of another type converts to a default-made callback, and an empty one makes
    // `_outcome` use the control plane's request instead.
    if (arguments.contains(QStringLiteral("onSubmit"))) {
        _onSubmit = arguments.value(QStringLiteral("onSubmit")).value<TwoFactorSubmit>();
    }
    if (arguments.contains(QStringLiteral("onResend"))) {
        _onResend = arguments.value(QStringLiteral("onResend")).value<TwoFactorResend>();
    }
    if (arguments.contains(QStringLiteral("onSuccess"))) {
        _onSuccess = arguments.value(QStringLiteral("onSuccess")).value<TwoFactorSuccess>();
    }
}

TwoFactorAuthLogic::~TwoFactorAuthLogic() { _resendTimer.cancel(); }

void TwoFactorAuthLogic::onReady() { _resetForCurrentMethod(/*preserveResendState=*/false, /*requestFocus=*/true); }

QStringList TwoFactorAuthLogic::cellTexts() const { return QStringList(_cells.begin(), _cells.end()); }

// Looks at `_code`, not at the cells, so a change to `_cells` counts only after `_syncCodeValue`.
bool TwoFactorAuthLogic::canSubmit() const { return digitsOf(_code).size() == kCellCount && !_isSubmitting; }

QString TwoFactorAuthLogic::resendLabel() const {
    const auto text = [this](std::string_view key) { return QString::fromStdString(_services.texts.translate(key)); };
    // With 59 left, the label is the resend text, " (59", the seconds text and ")". Once the
    // countdown ends, `_hasSentCode` keeps the resend wording instead of the first-time one.
    if (_isCountingDown) {
        return text("auth_twoFactorResend") + QStringLiteral(" (") + QString::number(_resendCountdown) +
               text("base_seconds") + QLatin1Char(')');
    }
    return _hasSentCode ? text("auth_twoFactorResend") : text("base_send");
}

QVariantMap TwoFactorAuthLogic::formatCellEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const {
    // The length limit is the whole code, not one digit: a six-digit paste into one cell must get
    // through for `onCodeChanged` to spread it over the row.
    return formatCaretEdit(_cellFormatters, oldText, oldCaret, newText, newCaret);
}

void TwoFactorAuthLogic::_resetForCurrentMethod(bool preserveResendState, bool requestFocus) {
    _cells.fill(QString());
    _code.clear();
    _trustDevice = true;
    _hasCodeError = false;
    // A method switch keeps the countdown running, so going to the other tab and back does not
    // shorten the wait for another e-mail.
    if (!preserveResendState) {
        _hasSentCode = false;
        _stopResendCountdown();
    }
    emit cellsChanged();
    _changed();
    if (requestFocus) {
        const QPointer<TwoFactorAuthLogic> self(this);
        // The focus request waits for a frame, and the route may close before it, hence the
        // guarded pointer.
        _ops.afterNextFrame([self] {
            if (self) self->_requestFocus(0);
        });
    } else {
        _dropFocus();
    }
}

void TwoFactorAuthLogic::switchMethod(int method) {
    // `email` is the last enumerator and so the upper bound; a method added after it needs this
    // test changed. An index outside the range is ignored.
    if (method < 0 || method > static_cast<int>(TwoFactorMethod::email)) return;
    switchMethod(static_cast<TwoFactorMethod>(method));
}

void TwoFactorAuthLogic::switchMethod(TwoFactorMethod method) {
    // Refusing during a check keeps the method that was sent on screen until the answer. Choosing
    // the current method again does nothing, so typed digits survive.
    if (_isSubmitting || method == _currentMethod) return;
    _currentMethod = method;
    _resetForCurrentMethod(/*preserveResendState=*/true, /*requestFocus=*/false);
}

void TwoFactorAuthLogic::toggleTrustDevice() {
    _trustDevice = !_trustDevice;
    _changed();
}

// Does not check `index`, which must be 0 to 5, and leaves `_code` alone; callers follow up with
// `_syncCodeValue`, at once or on a later turn.
void TwoFactorAuthLogic::_setCellText(int index, const QString& text) { _cells[index] = digitsOf(text); }

void TwoFactorAuthLogic::_syncCodeValue() {
    QString joined;
    // Empty cells add nothing: "1", "", "3" join to "13". As a cell holds at most one digit, six
    // joined digits mean that the row is full.
    for (const QString& cell : _cells) joined += digitsOf(cell);
    _code = joined;
    emit cellsChanged();
    _changed();
}

void TwoFactorAuthLogic::_requestFocus(int index) {
    if (_isSubmitting || index < 0 || index >= kCellCount) return;
    // The signal goes out even if the index is unchanged, so a view that lost the keyboard can
    // take it back.
    _focusedCell = index;
    emit focusRequested(index);
}

void TwoFactorAuthLogic::_dropFocus() {
    _focusedCell = -1;
    emit focusRequested(-1);
}

int TwoFactorAuthLogic::_preferredEmptyCodeIndexAfter(int index) const {
    // Looks right of `index` first, then wraps to the start. With only cell 2 empty, index 5 gives
    // 2; with no gap left it gives 5, the last cell.
    for (int i = index + 1; i < kCellCount; ++i) {
        if (digitsOf(_cells[i]).isEmpty()) return i;
    }
    for (int i = 0; i < kCellCount; ++i) {
        if (digitsOf(_cells[i]).isEmpty()) return i;
    }
    return kCellCount - 1;
}

int TwoFactorAuthLogic::_previousDeletionTarget(int index) const {
    // Skips empty cells to reach a digit: with cells 0 and 1 filled, index 3 gives 1. If nothing
    // to the left is filled, it gives the neighbour, so 3 gives 2, and index 0 gives -1.
    for (int i = index - 1; i >= 0; --i) {
        if (!digitsOf(_cells[i]).isEmpty()) return i;
    }
    return index >= 1 ? index - 1 : -1;
}

bool TwoFactorAuthLogic::_autoSubmitIfComplete() {
    // The result tells callers whether a check was started; on true they must not move the focus
    // back into the row.
    if (!canSubmit()) return false;
    _dropFocus();
    base::spawn(handleDone());
    return true;
}

void TwoFactorAuthLogic::_afterNextFrameUnlessBusy(std::function<void()> task) {
    const QPointer<TwoFactorAuthLogic> self(this);
    // The test runs when the frame arrives, not when the task is queued. Tasks may therefore use
    // the controller without testing their own pointer, as the Backspace step does.
    _ops.afterNextFrame([self, task = std::move(task)] {
        if (self && !self->_isSubmitting) task();
    });
}

// Sorts an edit by the digits it holds: two or more are spread over the row, one is stored, empty
// text is a deletion, and text without any digit empties the cell but leaves the focus.
void TwoFactorAuthLogic::onCodeChanged(int index, const QString& text) {
    if (_isSubmitting || index < 0 || index >= kCellCount) return;
    _hasCodeError = false;
    const QString digits = digitsOf(text);
    if (digits.size() >= 2) {
        // "4567" in cell 2 fills cells 2 to 5.
        _fillCodeFrom(index, digits);
    } else if (digits.size() == 1) {
        _setCellText(index, digits);
        _syncCodeValue();
        if (!_autoSubmitIfComplete()) _requestFocus(_preferredEmptyCodeIndexAfter(index));
    } else if (text.isEmpty()) {
        _setCellText(index, QString());
        // Only the cells are announced here; `_code` keeps its former value until
        // `_stepBackAfterDeletion` syncs it on the next turn.
        emit cellsChanged();
        _changed();
        base::spawn(_stepBackAfterDeletion(index));
    } else {
        _setCellText(index, QString());
        _syncCodeValue();
    }
}

base::Future<void> TwoFactorAuthLogic::_stepBackAfterDeletion(int index) {
    // The deletion settles on this turn; the focus steps back on the next.
    const QPointer<TwoFactorAuthLogic> self(this);
    const base::Future<void> turn = base::completed();
    co_await turn;
    // The controller may have gone or a check may have begun during the wait, so both are tested
    // again.
    if (!self || _isSubmitting) co_return;
    const int target = _previousDeletionTarget(index);
    // Deleting in cell 0 has no target; the focus stays and only `_code` is brought up to date.
    if (target != -1) _requestFocus(target);
    _syncCodeValue();
}

void TwoFactorAuthLogic::_fillCodeFrom(int start, const QString& text) {
    const QString digits = digitsOf(text);
    if (digits.isEmpty()) return;
    int last = start;
    // Digits past the last cell are dropped: "1234" from cell 4 fills cells 4 and 5 with 1 and 2.
    // Cells outside the filled stretch keep their digits.
    for (int i = 0; i < digits.size() && start + i < kCellCount; ++i) {
        last = start + i;
        _setCellText(last, digits.mid(i, 1));
    }
    _syncCodeValue();
    if (!_autoSubmitIfComplete()) _requestFocus(_preferredEmptyCodeIndexAfter(last));
}

base::Future<void> TwoFactorAuthLogic::_pasteFromClipboard(int index) {
    const TwoFactorMethod method = _currentMethod;
    const QPointer<TwoFactorAuthLogic> self(this);
    // Tested after the clipboard read and again after the frame, since either wait gives time for
    // a check to start or for the method to change, and a paste meant for one method must not land
    // in the other.
    const auto stillWanted = [self, method] {
        return self && !self->_isSubmitting && self->_currentMethod == method;
    };
    const base::Future<QString> read = _ops.readClipboard();
    const QString text = co_await read;
    if (!stillWanted() || text.isEmpty()) co_return;
    _ops.afterNextFrame([self, stillWanted, index, text] {
        if (stillWanted()) self->_fillCodeFrom(index, text);
    });
}

bool TwoFactorAuthLogic::handleCodeKeyEvent(int index, int key, int modifiers, bool keyDown) {
    // Reporting the key as handled keeps the cell's own editing from changing the code under a
    // running check.
    if (_isSubmitting) return true;
    // Either modifier counts, because Qt on macOS reports Command as ControlModifier and Control
    // as MetaModifier.
    const bool command = (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (keyDown && key == Qt::Key_V && command) {
        // The start-over happens before the clipboard is read, so after a refusal the row is
        // emptied even if the clipboard turns out to be empty.
        base::spawn(_pasteFromClipboard(_startOverIfRefused(index)));
        return true;
    }
    if (!keyDown) return false;
    // After a refusal the keyboard sits in the last cell of the full code: a digit typed
    // there (or in any cell) starts the code over, as a tap and then that digit do.
    const bool plain = (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) == 0;
    if (_hasCodeError && plain && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // For Key_7 the difference is 7, giving the text "7". It goes into cell 0 of the emptied
        // row, and the focus moves to cell 1.
        _fillCodeFrom(_startOverIfRefused(index), QString(QChar(u'0' + (key - Qt::Key_0))));
        return true;
    }
    // Backspace in an empty cell changes no text and so would not reach `onCodeChanged`; it
    // removes the previous digit here instead. In a filled cell the key falls through to the
    // field's own editing.
    if (key == Qt::Key_Backspace && index > 0 && index < kCellCount && digitsOf(_cells[index]).isEmpty()) {
        const int target = _previousDeletionTarget(index);
        if (target == -1) return false;
        _hasCodeError = false;
        _setCellText(target, QString());
        _syncCodeValue();
        const QPointer<TwoFactorAuthLogic> self(this);
        _afterNextFrameUnlessBusy([self, target] { self->_requestFocus(target); });
        return true;
    }
    return false;
}

void TwoFactorAuthLogic::handleCodeCellTap(int index) {
    if (_isSubmitting || index < 0 || index >= kCellCount) return;
    _requestFocus(_startOverIfRefused(index));
}

int TwoFactorAuthLogic::_startOverIfRefused(int index) {
    if (!_hasCodeError) return index;
    _cells.fill(QString());
    // The flag falls before `_syncCodeValue` emits, so views that read it on the signal find it
    // cleared.
    _hasCodeError = false;
    _syncCodeValue();
    return 0;
}

void TwoFactorAuthLogic::focusCell(int index) { _requestFocus(index); }

base::Json TwoFactorAuthLogic::submission() const {
    // Starts from the opener's map, so its other members, such as a token, travel along; the
    // members set below replace any of the same name.
    base::Json sent = _verifyData;
    sent["code"] = _code.toStdString();
    sent["type"] = isEmailMethod() ? "email" : "authenticator";
    sent["trustDevice"] = _trustDevice;
    // The authenticator method sends an empty address on purpose of overwriting one that
    // `_verifyData` may carry.
    sent["email"] = isEmailMethod() ? _resolvedEmailAddress() : std::string();
    return sent;
}

base::Json TwoFactorAuthLogic::resendRequest() const {
    base::Json request = _resendData;
    request["email"] = _resolvedEmailAddress();
    return request;
}

std::string TwoFactorAuthLogic::_resolvedEmailAddress() const {
    const QString given = _emailAddress.trimmed();
    // The page's own address wins; the one in `_verifyData` serves only when that is blank.
    if (!given.isEmpty()) return given.toStdString();
    if (_verifyData.contains("email")) {
        const base::Json& email = _verifyData["email"];
        // Null counts as no address, and a value that is neither text nor null is used in its JSON
        // form.
        const std::string text = email.is_string() ? email.get<std::string>() : (email.is_null() ? "" : email.dump());
        return QString::fromStdString(text).trimmed().toStdString();
    }
    return {};
}

void TwoFactorAuthLogic::submit() { base::spawn(handleDone()); }

base::Future<void> TwoFactorAuthLogic::handleDone() {
    // Also stops a second check when the button is pressed after a full code has already submitted
    // itself.
    if (!canSubmit()) co_return;
    _dropFocus();
    _hasCodeError = false;
    _isSubmitting = true;
    _changed();
    const QPointer<TwoFactorAuthLogic> self(this);
    const ClearedOnExit submitting(self, &TwoFactorAuthLogic::_isSubmitting);
    // Taken before the wait: the trust choice can still be toggled during the check, and the
    // success callback must get exactly what was checked.
    const base::Json sent = submission();
    const base::Future<ActionResult> checked = _outcome(_onSubmit, _ops.appCheck2FAReq, sent);
    const ActionResult outcome = co_await checked;
    if (!self) co_return;
    if (outcome.success) {
        // Leaving the page may end this controller at once.
        const auto showSuccess = _ops.showSuccess;
        _continueFlow(sent);
        // No member may be used from here on; `submitting` tests its own pointer before it clears
        // the flag.
        if (outcome.message && !outcome.message->empty()) showSuccess(*outcome.message);
    } else {
        // The check is over: the refused code stays in the cells, for the view's row to take
        // the keyboard into them, so that keys edit the code as a tap lets the pointer:
        // Backspace clears it back, a digit starts it over.
        _isSubmitting = false;
        // Both flags settle before the signal, because a view answering it with `focusCell` would
        // be turned away while `_isSubmitting` was still true.
        _hasCodeError = true;
        _changed();
    }
}

base::Future<ActionResult> TwoFactorAuthLogic::_outcome(const TwoFactorSubmit& opener, const Request& request,
                                                        base::Json body) {
    // `opener` and `request` refer to members of a controller that may vanish during the wait, so
    // they are called before it and not used afterwards.
    if (opener) {
        const base::Future<base::Json> answered = opener(std::move(body));
        const base::Json answer = co_await answered;
        co_return parseActionResult(answer);
    }
    const base::Future<CloudService::Response> replied = request(std::move(body));
    const CloudService::Response reply = co_await replied;
    co_return resultOfReply(reply);
}

void TwoFactorAuthLogic::_continueFlow(const base::Json& submission) {
    // One way out is taken, in this order: the opener's callback, the success route, or going back
    // with true as the page's result.
    if (_onSuccess) {
        _onSuccess(submission);
    } else if (!_successRoute.isEmpty()) {
        _ops.offNamed(_successRoute, _successArguments);
    } else {
        _ops.back(true);
    }
}

void TwoFactorAuthLogic::resend() { base::spawn(handleResend()); }

base::Future<void> TwoFactorAuthLogic::handleResend() {
    if (!isEmailMethod() || _isCountingDown || _isResending) co_return;
    // Set before the request is awaited, so a second press meanwhile meets the guard above.
    _isResending = true;
    _changed();
    const QPointer<TwoFactorAuthLogic> self(this);
    const ClearedOnExit resending(self, &TwoFactorAuthLogic::_isResending);
    const base::Future<ActionResult> sent = _outcome(_onResend, _ops.appSend2FAEmailCodeReq, resendRequest());
    const ActionResult outcome = co_await sent;
    if (!self) co_return;
    const bool hasMessage = outcome.message && !outcome.message->empty();
    if (outcome.success) {
        // Only a success starts the wait; after a failure the code can be requested again at once.
        _startResendCountdown();
        if (hasMessage) _ops.showSuccess(*outcome.message);
    } else if (hasMessage) {
        _ops.showFailure(*outcome.message);
    }
}

void TwoFactorAuthLogic::_startResendCountdown() {
    // Ends any earlier timer, as two running together would count down twice as fast.
    _resendTimer.cancel();
    _resendCountdown = kResendSeconds;
    _hasSentCode = true;
    _isCountingDown = true;
    const QPointer<TwoFactorAuthLogic> self(this);
    _resendTimer = _services.clock.periodic(kResendTick, [self] {
        if (self) self->_onResendTick();
    });
    _changed();
}

void TwoFactorAuthLogic::_onResendTick() {
    // The first tick takes 59 to 58 and the 59th reaches 0; zero stays visible for one more tick,
    // and the 60th ends the countdown.
    if (_resendCountdown < 1) {
        _isCountingDown = false;
        _resendTimer.cancel();
    } else {
        --_resendCountdown;
    }
    _changed();
}

// Emits nothing itself; `_resetForCurrentMethod` announces the change.
void TwoFactorAuthLogic::_stopResendCountdown() {
    _resendTimer.cancel();
    _resendCountdown = kResendSeconds;
    _isCountingDown = false;
}

ActionResult TwoFactorAuthLogic::parseActionResult(const base::Json& value) {
    if (value.is_boolean()) return ActionResult{.success = value.get<bool>()};
    if (value.is_object()) {
        // Only a real JSON true counts: 1 or "true" is a refusal, and so is an object with neither
        // key.
        const auto isTrue = [&](const char* key) { return value.contains(key) && value[key] == base::Json(true); };
        return ActionResult{.success = isTrue("success") || isTrue("successed"),
                            .message = value.contains("message") ? textOf(value["message"]) : std::nullopt};
    }
    // A bare value such as 0 or "" counts as success; null and a failed parse do not.
    return ActionResult{.success = !value.is_null() && !value.is_discarded()};
}

}  // namespace lumvale
