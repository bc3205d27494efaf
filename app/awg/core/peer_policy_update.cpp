/*
 * Sends one policy write and decides what its answer means. The version goes to the caller's store
 * before each send, and only a stale answer that reports at least the sent version leads to a
 * second send. Any other refusal becomes an exception carrying the engine's code, which can then
 * be sorted by whether anything was applied.
 */
#include "app/awg/core/peer_policy_update.h"

#include "app/utils/text_util.h"

#include <algorithm>
#include <array>

namespace lumvale {

// The base class is initialised first, so its text is built while code and message still hold
// their values; the moves come after.
PeerPolicyUpdateException::PeerPolicyUpdateException(std::string code, std::string message, std::int64_t failedVersion)
    : std::runtime_error("PeerPolicyUpdateException(" + code + ", version=" + std::to_string(failedVersion) +
                         "): " + message),
      errorCode(std::move(code)),
      errorMessage(std::move(message)),
      version(failedVersion) {}

bool PeerPolicyUpdateException::rejectedBeforeApply() const {
    static constexpr std::array<const char*, 6> kUnapplied = {"CONFIG_NOT_SENT",     "INVALID_REQUEST",
                                                              "INVALID_PEER_POLICY", "UNSUPPORTED_SCOPE",
                                                              "PEER_NOT_FOUND",      "STALE_CONFIG_VERSION"};
    const std::string code = text_util::asciiUpper(errorCode);
    return std::find(kUnapplied.begin(), kUnapplied.end(), code) != kUnapplied.end();
}

base::Future<std::int64_t> applyPeerPolicyUapiWithRetry(PeerPolicySender send, std::int64_t currentVersion,
                                                        std::function<void(std::int64_t)> storeVersion,
                                                        std::string uapiText) {
    std::int64_t version = currentVersion + 1;
    for (int attempt = 1;; ++attempt) {
        storeVersion(version);
        base::Future<GrpcConfigUpdateResult> sending = send(version, GrpcConfigUpdateScope::peerPolicy, uapiText);
        const GrpcConfigUpdateResult result = co_await sending;
        if (result.success) {
            // Other code can run during the await, so storing again leaves the stored version
            // equal to the returned one.
            storeVersion(version);
            co_return version;
        }
        const bool stale = text_util::asciiUpper(result.errorCode) == "STALE_CONFIG_VERSION";
        const std::int64_t reported = result.currentConfigVersion.value_or(0);
        // An engine behind the version just sent is not stale-checking this write: do not chase it.
        if (attempt > 1 || !stale || !result.currentConfigVersion || reported < version) {
            throw PeerPolicyUpdateException(result.errorCode, result.errorMessage, result.configVersion);
        }
        if (reported > version) storeVersion(reported);
        // With a current version of 4 the first send carries 5. A stale answer reporting 7 stores
        // 7 and resends with 8, one reporting 5 resends with 6, and one reporting 4 has thrown
        // above.
        version = std::max(version, reported) + 1;
    }
}

}  // namespace lumvale
