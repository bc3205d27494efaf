#pragma once
// Which failures of a tunnel start are worth one more try, which call for a
// repair of the Windows tunnel service, and what the user is told. The
// session coordinator reads the last two as well.
#include "base/async/future.h"

#include <exception>
#include <optional>
#include <string>

namespace lumvale {

inline constexpr char kWindowsVpnRepairPrompt[] =
    "The Windows VPN service is missing or incompatible. Please repair or reinstall Lumvale.";

// A transient failure: time-outs, socket errors, a channel that was not
// answered, and a service start that was caught mid-transition.
bool shouldRetryVpnStart(const std::exception_ptr& error);
// The service is missing or of another build: a repair may help.
bool isWindowsVpnServiceRepairable(const std::exception_ptr& error);
std::optional<std::string> windowsVpnRepairPrompt(const std::exception_ptr& error);
// The repair prompt when there is one, else the error's text.
std::string windowsVpnStartUserMessage(const std::exception_ptr& error);
// Another owner already holds the tunnel.
bool isVpnStartOwnershipConflict(const std::exception_ptr& error);

// Runs `run`; after a repairable failure, `repair` and `run` once more, whose
// failure is final.
template <class Run, class Repair>
auto runWithWindowsVpnServiceRepair(Run run, Repair repair) -> decltype(run()) {
    std::exception_ptr failure;
    try {
        co_return co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isWindowsVpnServiceRepairable(failure)) std::rethrow_exception(failure);
    co_await repair();
    co_return co_await run();
}

}  // namespace lumvale
