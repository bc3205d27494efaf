#pragma once
// The clipboard check: when the user brings the client to the front, an
// invitation on the clipboard that the user has not taken yet and that this
// client is not sharing itself is offered for joining, and on confirmation
// handed to the hub.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class ClipboardAccessCodeConsumptionStore;
class ClipboardAccessCodeShareGuard;

// What a check uses, by name so that no two actions can be swapped.
struct ClipboardAccessCodeCallbacks {
    // The clipboard's plain text; empty when it holds none.
    std::function<base::Future<QString>()> read;
    // The user's answer to the confirmation dialog.
    std::function<base::Future<bool>()> confirm;
    // One event text, e.g. "event=dispatched".
    std::function<void(const std::string& event)> log;
    // A failure that ended a check.
    std::function<void(std::exception_ptr error)> error;
    ClipboardAccessCodeConsumptionStore& store;
    // Completes when the hub accepted the code, fails otherwise.
    std::function<base::Future<void>(QString code)> dispatch;
    ClipboardAccessCodeShareGuard& guard;
};

// The log and error actions of the product: lines tagged "ClipboardAccessCode",
// written to the log file.
void logClipboardAccessCodeEvent(const std::string& event);
void logClipboardAccessCodeError(std::exception_ptr error);

// True for the first route change after start-up that may check the clipboard:
// not yet checked, and a route that is neither blank nor the splash.
bool shouldCheckClipboardForInitialRoute(const std::optional<QString>& routeName, bool alreadyChecked,
                                         const QString& splashRouteName);

// One read of the clipboard through `reader`, its text unchanged.
base::Future<QString> readClipboardTextWithRetry(const std::function<base::Future<QString>()>& reader);

// Runs one check at a time: a check asked for while one runs (its dialog and
// the hub's handling included) joins it. A check never fails: every failure is
// handed to the error action and leaves the invitation unconsumed, so it is
// offered again at the next occasion.
// Thread rule: UI thread only. A check still running when the coordinator is
// destroyed stops at its next wait without touching it.
class ClipboardAccessCodeCoordinator {
public:
    static constexpr const char* kSplashRoute = "/splashPage";

    explicit ClipboardAccessCodeCoordinator(ClipboardAccessCodeCallbacks callbacks);

    base::Future<void> check(QString routeName);

private:
    base::Future<void> _run(QString routeName);

    ClipboardAccessCodeCallbacks _callbacks;
    std::optional<base::Future<void>> _inFlightCheck;
    std::uint64_t _inFlightCheckId = 0;
    std::uint64_t _checksStarted = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
