/*
 * Sorts the failure of a tunnel start by its exception type and, for plug-in errors, by code and
 * details. The answers decide between one more start, a service repair, a report of another owner
 * and the text shown to the user. An unrecognised failure is not retried. The two repairable codes
 * are also barred from retry, so such a failure leaves the start and reaches
 * runWithWindowsVpnServiceRepair.
 */
#include "app/awg/vpn_start_retry_policy.h"

#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"
#include "base/async/error_of.h"
#include "base/async/uncaught.h"
#include "engine/platform_exception.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <algorithm>
#include <string_view>

namespace lumvale {
namespace {

constexpr std::string_view kNeverRetried[] = {
    "vpn_service_not_installed", "vpn_service_access_denied", "vpn_service_binary_mismatch",
    "vpn_service_already_active", "uapi_pipe_conflict", "wintun_create_failed",
    "grpc_readiness_failed", "owner_invalid", "owner_watch_failed", "vpn_config_invalid"};

// Service states start-pending and stop-pending.
constexpr std::int64_t kTransitionalServiceStates[] = {2, 3};
// Service database locked, service request time-out, RPC server unavailable.
constexpr std::int64_t kTransientServiceApiErrors[] = {1055, 1053, 1722};

// Rethrowing is the way to look inside an exception_ptr; the error is caught again at once, and
// other types give none. The pointer must not be null, as std::rethrow_exception requires.
std::optional<engine::PlatformException> platformError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const engine::PlatformException& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

template <std::size_t N>
bool detailIn(const engine::EncodableValue& details, std::string_view key, const std::int64_t (&values)[N]) {
    // A detail that is absent or not an integer counts as no match, so it gives no ground for a
    // retry.
    const engine::EncodableValue* value = details.find(key);
    const std::optional<std::int64_t> number = value != nullptr ? value->asInt() : std::nullopt;
    return number && std::find(std::begin(values), std::end(values), *number) != std::end(values);
}

}  // namespace

bool shouldRetryVpnStart(const std::exception_ptr& error) {
    // Checked first: a start that went stale must not be brought back by a retry.
    if (base::isErrorOf<StaleVpnOperationException>(error)) return false;
    if (base::isErrorOf<base::TimeoutException>(error) || base::isErrorOf<SocketException>(error)) return true;
    const std::optional<engine::PlatformException> platform = platformError(error);
    if (!platform) return false;
    const std::string& code = platform->code();
    if (std::find(std::begin(kNeverRetried), std::end(kNeverRetried), code) != std::end(kNeverRetried)) return false;
    if (code == "vpn_service_start_failed") {
        // Either detail is enough: currentState 2 is retried whatever apiError says, and so is
        // apiError 1053 in whatever state, while state 1 with apiError 5 is not.
        return detailIn(platform->details(), "currentState", kTransitionalServiceStates) ||
               detailIn(platform->details(), "apiError", kTransientServiceApiErrors);
    }
    return code == "channel-error" || code == "unavailable";
}

bool isWindowsVpnServiceRepairable(const std::exception_ptr& error) {
    const std::optional<engine::PlatformException> platform = platformError(error);
    return platform && (platform->code() == "vpn_service_not_installed" ||
                        platform->code() == "vpn_service_binary_mismatch");
}

std::optional<std::string> windowsVpnRepairPrompt(const std::exception_ptr& error) {
    if (!isWindowsVpnServiceRepairable(error)) return std::nullopt;
    return kWindowsVpnRepairPrompt;
}

std::string windowsVpnStartUserMessage(const std::exception_ptr& error) {
    if (std::optional<std::string> prompt = windowsVpnRepairPrompt(error)) return *prompt;
    return base::describeException(error);
}

bool isVpnStartOwnershipConflict(const std::exception_ptr& error) {
    const std::optional<engine::PlatformException> platform = platformError(error);
    if (!platform) return false;
    const std::string& code = platform->code();
    // The colon limits the prefix match to this code with a suffix, so a longer code such as
    // VPN_TUNNEL_ALREADY_ACTIVE_X does not match.
    return code == "vpn_service_already_active" || code == "VPN_TUNNEL_ALREADY_ACTIVE" ||
           code.starts_with("VPN_TUNNEL_ALREADY_ACTIVE:");
}

}  // namespace lumvale
