#pragma once
// The clipboard invitation check as the application object drives it: what the check
// is built with, and when it runs.
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace lumvale {

// What the application object supplies to the check.
struct ClipboardAccessCodeHooks {
    // Asks the user whether to take the invitation; false when no dialog can show.
    std::function<base::Future<bool>()> confirmInvitation;
    std::function<void(const std::string& event)> log;
    std::function<void(std::exception_ptr error, const std::string& stack)> error;
};

// Looks at the clipboard once for `routeName`; joins a check already running and never
// fails. Thread rule: UI thread.
class ClipboardAccessCodeCheck {
public:
    virtual ~ClipboardAccessCodeCheck() = default;
    virtual base::Future<void> check(std::string routeName) = 0;
};

// Builds the check over the application object's hooks.
using ClipboardAccessCodeCheckFactory = std::function<std::unique_ptr<ClipboardAccessCodeCheck>(ClipboardAccessCodeHooks)>;

}  // namespace lumvale
