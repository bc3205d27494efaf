/*
 * Runs the clipboard check as one coroutine: read the text, drop what cannot be offered, ask the
 * user, dispatch the code, then mark the invitation consumed. check() wraps that run and keeps its
 * future while it is pending, so that later callers can share it. The lifetime watch guards both
 * the coroutine's steps after a wait and the callback that forgets the finished run.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_coordinator.h"

#include "app/awg/p2p/error_type_name.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/utils/logan/logan.h"

namespace lumvale {

namespace {

const std::string kClipboardAccessCodeTag = "ClipboardAccessCode";

}  // namespace

void logClipboardAccessCodeEvent(const std::string& event) {
    Logan::code("clipboard invitation " + event, true, kClipboardAccessCodeTag);
}

void logClipboardAccessCodeError(std::exception_ptr error) {
    // Logs only the error's type name, not its message.
    Logan::error("clipboard invitation handling failed errorType=" + errorTypeName(error), kClipboardAccessCodeTag,
                 true);
}

bool shouldCheckClipboardForInitialRoute(const std::optional<QString>& routeName, bool alreadyChecked,
                                         const QString& splashRouteName) {
    // The optional is tested before it is dereferenced. An absent, empty or splash route gives
    // false.
    return !alreadyChecked && routeName && !routeName->isEmpty() && *routeName != splashRouteName;
}

base::Future<QString> readClipboardTextWithRetry(const std::function<base::Future<QString>()>& reader) {
    return reader();
}

ClipboardAccessCodeCoordinator::ClipboardAccessCodeCoordinator(ClipboardAccessCodeCallbacks callbacks)
    : _callbacks(std::move(callbacks)) {}

base::Future<void> ClipboardAccessCodeCoordinator::check(QString routeName) {
    // A caller that joins gets the running check's future, and its own route name is not used.
    if (_inFlightCheck) return *_inFlightCheck;
    const std::uint64_t id = ++_checksStarted;
    base::Future<void> run = _run(std::move(routeName));
    // A run that ended without suspending, such as one on the splash route, leaves nothing to join
    // and is not stored.
    if (run.isCompleted()) return run;
    _inFlightCheck = run;
    _inFlightCheckId = id;
    // The callback may fire after the coordinator is gone, so it tests the watch before it reads a
    // member. The id limits it to its own run: if check 1 reports while check 2 is stored, the
    // entry for check 2 stays.
    run.onComplete([this, id, alive = _lifetime.watch()](const base::Future<void>&) {
        if (alive && _inFlightCheckId == id) _inFlightCheck.reset();
    });
    return run;
}

base::Future<void> ClipboardAccessCodeCoordinator::_run(QString routeName) {
    const ClipboardAccessCodeCallbacks& c = _callbacks;
    if (routeName.isEmpty() || routeName == QLatin1String(kSplashRoute)) {
        c.log("event=ignored reason=routeNotReady");
        co_return;
    }
    // Taken before the first wait and tested after each one, because `c` refers to a member of the
    // coordinator and dangles once that is destroyed.
    const auto alive = _lifetime.watch();
    try {
        const base::Future<QString> reading = readClipboardTextWithRetry(c.read);
        const QString text = co_await reading;
        if (!alive) co_return;
        if (c.guard.shouldIgnore(text)) {
            c.log("event=ignored reason=outgoingShare");
            co_return;
        }
        if (text.trimmed().isEmpty()) {
            c.log("event=ignored reason=clipboardEmpty");
            co_return;
        }
        const auto invitation = ClipboardAccessCodeInvitation::tryParse(text);
        if (!invitation) {
            c.log("event=ignored reason=templateMismatch");
            co_return;
        }
        const base::Future<bool> asking = c.store.isConsumed(invitation->fingerprint());
        const bool consumed = co_await asking;
        if (!alive) co_return;
        if (consumed) {
            c.log("event=ignored reason=alreadyConsumed");
            co_return;
        }
        // A share may have been prepared while the store answered.
        if (c.guard.shouldIgnore(text)) co_return;
        const base::Future<bool> confirming = c.confirm();
        const bool confirmed = co_await confirming;
        if (!alive) co_return;
        if (!confirmed) {
            c.log("event=ignored reason=shareConfirmationCancelled");
            co_return;
        }
        // Dispatch has to finish before the mark is written: a failed dispatch throws at the
        // co_await and goes to the catch, which skips markConsumed.
        const base::Future<void> dispatching = c.dispatch(invitation->code());
        co_await dispatching;
        if (!alive) co_return;
        const base::Future<void> marking = c.store.markConsumed(invitation->fingerprint());
        co_await marking;
        if (!alive) co_return;
        c.log("event=dispatched");
    } catch (...) {
        // With the coordinator gone its error action is gone too, so the failure is dropped.
        if (alive) c.error(std::current_exception());
    }
}

}  // namespace lumvale
