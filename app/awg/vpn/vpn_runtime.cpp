/*
 * Drives the tunnel plug-in through one client and passes stage and network changes on to the
 * owner's callbacks. A start collects its inputs, assembles the configuration text, reads a
 * receipt back from that text, calls the plug-in and then probes whether the bypassed addresses
 * still answer; a failed probe stops the tunnel again. An update reuses the text assembly with
 * cached inputs and skips the probe. The coroutines can outlive the runtime, so they take a
 * lifetime watch before the first suspension and test it before they use members again. During a
 * start or update the caller's ensureCurrent runs as well, and it ends a superseded operation by
 * throwing.
 */
#include "app/awg/vpn/vpn_runtime.h"

#include "app/awg/bypass/bypass_resolver.h"
#include "app/awg/vpn/vpn_permission.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/text_util.h"
#include "base/async/uncaught.h"
#include "tunnel_plugin/encodable_json.h"
#include "tunnel_plugin/tunnel_runtime_error.h"
#include "base/async/elapsed.h"

#include <chrono>
#include <exception>

namespace lumvale {
namespace {

constexpr const char* kStartupTimingKeys[] = {"configWriteMs",   "serviceOpenMs", "previousStopMs",
                                              "validateStartMs", "waitRunningMs", "addressReadyMs"};

// A call that outlived the runtime ends here, touching nothing of it.
void requireAlive(const base::LifetimeWatch& alive, const std::string& operationId) {
    // Must come first after a co_await in code that goes on to use members. Callers without an
    // operation id pass a fixed label such as "vpn-config" instead.
    if (!alive) throw StaleVpnOperationException(operationId);
}

// Only the first peer counts; without peers, or without an endpoint on that peer, the result is
// empty.
std::string firstPeerEndpoint(const NetConfig& config) {
    if (!config.peers || config.peers->empty()) return {};
    return config.peers->front().endPoint.value_or("");
}

// A reply in text form: a text as it is, anything else as its JSON text.
std::string replyText(const engine::EncodableValue& reply) {
    if (const auto* text = reply.getIf<std::string>()) return *text;
    return jsonFromEncodable(reply).dump();
}

std::vector<std::string> ipsOf(const std::vector<BypassTarget>& targets) {
    std::vector<std::string> ips;
    for (const BypassTarget& target : targets) ips.push_back(target.ip);
    return ips;
}

}  // namespace

std::string bracketList(const std::vector<std::string>& items) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
    std::string list = "[";
    list += text_util::join(items, ", ");
    list += ']';
    return list;
}

// Picks the known timings in the fixed key order, whatever the order in the reply, and leaves out
// missing, non-integer and negative ones. For example, configWriteMs 12, serviceOpenMs -1 and
// waitRunningMs 340 give "configWriteMs=12 waitRunningMs=340". With nothing usable there is no
// result, so the caller logs no line.
std::optional<std::string> windowsServiceStartupTimingFields(const engine::EncodableValue& reply) {
    const engine::EncodableValue* timing = reply.find("startupTiming");
    if (timing == nullptr || !timing->is<engine::EncodableMap>()) return std::nullopt;
    std::vector<std::string> fields;
    for (const char* key : kStartupTimingKeys) {
        const engine::EncodableValue* value = timing->find(key);
        const std::optional<std::int64_t> number = value != nullptr ? value->asInt() : std::nullopt;
        if (number && *number >= 0) fields.push_back(std::string(key) + "=" + std::to_string(*number));
    }
    if (fields.empty()) return std::nullopt;
    return text_util::join(fields, " ");
}

// The client is built from the member _deps, because the parameter has already been moved from;
// _deps must therefore stay declared before _client. Both handlers capture this, so neither
// subscription may outlive the runtime.
VpnRuntime::VpnRuntime(Dependencies dependencies, Callbacks callbacks)
    : _deps(std::move(dependencies)), _callbacks(std::move(callbacks)), _client(_deps.channel) {
    _stageSubscription = _client.vpnStageSnapshot().listen([this](VpnStage stage) {
        log("vpnStageSnapshot.listen vpn stage : " + vpnStageName(stage));
        _callbacks.onVpnStageChanged(stage);
    });
    _connectivitySubscription = _deps.connectivity.onConnectivityChanged().listen(
        [this](const std::vector<ConnectivityResult>& kinds) {
            // A repeated report of the same list is dropped, so it neither raises the counter nor
            // reaches the callback. The lists are compared in order: the same kinds in another
            // order count as a change.
            if (_lastConnectivity == kinds) return;
            _lastConnectivity = kinds;
            _handleNetworkChange(kinds);
        });
}

void VpnRuntime::log(const std::string& line) const { _callbacks.log(line); }

void VpnRuntime::_handleNetworkChange(const std::vector<ConnectivityResult>& kinds) {
    // Raised before the callback, so code that the callback triggers already sees the new count.
    // The startup preparation reads this counter through its sources.
    ++_networkChangeCounter;
    _callbacks.onNetworkChanged(kinds);
}

base::Future<void> VpnRuntime::initialize() {
    const auto alive = _lifetime.watch();
    try {
        co_await _client.initialize();
    } catch (const std::exception& error) {
        // Only the log needs the runtime; the error reaches the caller either way.
        if (alive) {
            log(" Initialize failed ----" + std::string(error.what()) + "\n" +
                CrashReporter::currentStack().value_or("stack unavailable"));
        }
        throw;
    }
}

base::Future<std::optional<VpnAppliedConfiguration>> VpnRuntime::startVpn(
    NetConfig config, std::string operationId, std::function<void()> ensureCurrent,
    std::function<void()> beforeNativeStart, std::function<base::Future<int>()> prepareGrpcPort) {
    const auto alive = _lifetime.watch();
    ensureCurrent();
    // Taken now because config is moved into the start call further down.
    const std::string serverAddress = firstPeerEndpoint(config);
    VpnStartupPreparation preparation = co_await _prepareStartup(config, operationId, ensureCurrent, prepareGrpcPort);
    requireAlive(alive, operationId);
    ensureCurrent();
    // Read before the preparation is moved into the next call; the default port stands in when the
    // preparation has none.
    const int grpcPort = preparation.grpcPort.value_or(kDefaultVpnGrpcPort);
    std::optional<VpnAppliedConfiguration> receipt = co_await _startWindowsVpnWithBypass(
        std::move(config), grpcPort, operationId, std::move(preparation), serverAddress, ensureCurrent,
        beforeNativeStart);
    requireAlive(alive, operationId);
    ensureCurrent();
    co_return receipt;
}

base::Future<VpnStartupPreparation> VpnRuntime::_prepareStartup(const NetConfig& config,
                                                                const std::string& operationId,
                                                                std::function<void()> ensureCurrent,
                                                                std::function<base::Future<int>()> prepareGrpcPort) {
    // Takes the configuration by reference, which holds because startVpn awaits this call while
    // its own frame keeps the object. The maintenance lambda copies it instead, so that producer
    // does not depend on the frame.
    const auto alive = _lifetime.watch();
    VpnStartupPreparation::Sources sources{
        .ensureCurrent =
            [alive, operationId, ensureCurrent] {
                requireAlive(alive, operationId);
                ensureCurrent();
            },
        .lanCidrs = [this] { return _deps.lanRoutes.currentLanCidrs(true); },
        .maintenanceTargets = [this, config] { return _deps.maintenanceTargets(config); },
        .networkChangeCounter = [this] { return _networkChangeCounter; },
        .prepareGrpcPort = std::move(prepareGrpcPort),
    };
    // The check above runs before every producer and counter read, so the
    // producers never reach a runtime that is gone.
    VpnStartupPreparation preparation = co_await VpnStartupPreparation::collect(std::move(sources), _deps.clock);
    requireAlive(alive, operationId);
    log("VPN startup preparation platform=windows operationId=" + operationId +
        " maintenanceMs=" + std::to_string(preparation.maintenanceMs) +
        " lanLookupMs=" + std::to_string(preparation.lanLookupMs) +
        " preparationMs=" + std::to_string(preparation.preparationMs));
    co_return preparation;
}

base::Future<std::string> VpnRuntime::_windowsWgQuickConfig(NetConfig config, std::vector<BypassTarget> targets,
                                                            bool allowStaleLanCidrs, bool forceRefreshLanCidrs,
                                                            std::optional<std::vector<std::string>> lanCidrs) {
    const auto alive = _lifetime.watch();
    // Bypass targets and peer endpoints are both handed over as excluded hosts for the LAN
    // captures, so the connections to them are taken into account when routes are added.
    std::vector<std::string> excludedHosts = ipsOf(targets);
    for (const Peers& peer : config.peers.value_or(std::vector<Peers>{})) {
        if (peer.endPoint) excludedHosts.push_back(*peer.endPoint);
    }
    std::vector<std::string> lans;
    // A list from the caller, even an empty one, is used as it stands and the two refresh flags
    // have no effect. Without a list the routes are looked up, which suspends, so the lifetime is
    // tested again.
    if (lanCidrs) {
        lans = std::move(*lanCidrs);
    } else {
        lans = co_await _deps.lanRoutes.currentLanCidrs(forceRefreshLanCidrs, allowStaleLanCidrs);
        requireAlive(alive, "vpn-config");
    }
    const NetConfig captured = LanBypassRouteUtil::withStrictGlobalLanCaptures(config, lans, excludedHosts);
    const std::string text = captured.awgGoConfig();
    // Compared before the firewall rules are appended, so the line is logged only when the
    // captures themselves changed the configuration.
    if (!lans.empty() && text != config.awgGoConfig()) {
        const std::optional<Peers> cloud = captured.getCloudPeer();
        log("windows Global Proxy captures LAN routes source=" + bracketList(lans) +
            " effectiveAllowedIps=" + (cloud ? cloud->allowedIps.value_or("") : std::string()));
    }
    // The rules go onto the finished text last; the returned text is what the plug-in receives.
    co_return BypassResolver::appendFirewallBypassRules(text, targets);
}

base::Future<std::optional<VpnAppliedConfiguration>> VpnRuntime::_startWindowsVpnWithBypass(
    NetConfig config, int grpcPort, std::string operationId, VpnStartupPreparation preparation,
    std::string serverAddress, std::function<void()> ensureCurrent, std::function<void()> beforeNativeStart) {
    const auto alive = _lifetime.watch();
    ensureCurrent();
    const std::vector<std::string> bypassIps = ipsOf(preparation.targets);
    const auto assemblyStart = _deps.clock.monotonicNow();
    // Config is copied here, not moved, because the receipt below is still built from the
    // requested configuration.
    const std::string text = co_await _windowsWgQuickConfig(config, preparation.targets, false, true, preparation.lans);
    requireAlive(alive, operationId);
    log("VPN route assembly platform=windows operationId=" + operationId +
        " durationMs=" + std::to_string(base::millisecondsSince(_deps.clock, assemblyStart)));
    log("Windows VPN native route bypassIps: " + bracketList(bypassIps));
    std::vector<std::string> targetTexts;
    for (const BypassTarget& target : preparation.targets) targetTexts.push_back(target.toString());
    log("Windows VPN firewallBypassTargets: " + bracketList(targetTexts));
    // Built before the plug-in is called, so a text that lacks a configured peer or its endpoint
    // fails while no tunnel has been started by this call.
    VpnAppliedConfiguration receipt = VpnAppliedConfiguration::fromPayload(operationId, config, text);

    // Errors from the currency check, the caller's hook, the plug-in and the verification all end
    // up here, so one place below decides what is reported.
    std::exception_ptr failure;
    std::optional<VpnAppliedConfiguration> result;
    try {
        ensureCurrent();
        beforeNativeStart();
        const auto nativeStart = _deps.clock.monotonicNow();
        const engine::EncodableValue reply =
            co_await _client.startVpn(preparation.targets, grpcPort, operationId, serverAddress, text);
        requireAlive(alive, operationId);
        ensureCurrent();
        log("VPN native startup platform=windows operationId=" + operationId +
            " durationMs=" + std::to_string(base::millisecondsSince(_deps.clock, nativeStart)));
        if (const std::optional<std::string> timing = windowsServiceStartupTimingFields(reply)) {
            log("VPN native service timing operationId=" + operationId + " " + *timing);
        }
        // A bare false is a refusal, and so is a reply whose text form contains a denial phrase; a
        // map is searched as JSON, so {"error":"VPN_NOT_AUTHORIZED"} matches. A refusal in the
        // reply ends with the callback and no receipt, whereas a refusal that arrives as an
        // exception ends with the callback and the exception.
        const bool refused = reply == engine::EncodableValue(false) || looksLikeVpnPermissionDenial(replyText(reply));
        if (refused) {
            _callbacks.onPermissionDenied();
            co_return std::nullopt;
        }
        result = co_await _verifyStartedTunnel(std::move(receipt), bypassIps, preparation.targets, operationId,
                                              ensureCurrent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return result;
    // With the runtime gone, neither the callbacks nor the caller's check may be used; the error
    // is passed on unchanged.
    if (!alive) std::rethrow_exception(failure);
    // A stale operation's own error replaces whatever failed after it went stale.
    ensureCurrent();
    if (looksLikeVpnPermissionDenial(base::describeException(failure))) _callbacks.onPermissionDenied();
    std::rethrow_exception(failure);
}

// Returns the receipt when the tunnel may stay up, and throws after stopping it otherwise. The
// tunnel is stopped only if the probe failed and the physical network was available before the
// probe, after it and after the firewall dump. Without a network a failed probe says nothing about
// the tunnel, so the start then counts as successful.
base::Future<VpnAppliedConfiguration> VpnRuntime::_verifyStartedTunnel(VpnAppliedConfiguration receipt,
                                                                      std::vector<std::string> bypassIps,
                                                                      std::vector<BypassTarget> targets,
                                                                      std::string operationId,
                                                                      std::function<void()> ensureCurrent) {
    const auto alive = _lifetime.watch();
    ensureCurrent();
    if (!_callbacks.physicalNetworkAvailable()) {
        log("Windows startup health deferred reason=physicalNetworkUnavailable");
        co_return receipt;
    }
    const bool healthy = co_await _verifyWindowsBypassHealth(std::move(targets));
    requireAlive(alive, operationId);
    ensureCurrent();
    if (!_callbacks.physicalNetworkAvailable()) {
        log("Windows startup health deferred reason=physicalNetworkLostDuringProbe");
        co_return receipt;
    }
    if (healthy) co_return receipt;

    // A dump that cannot run at all counts as finished.
    try {
        // Runs before the rollback, so the dump shows the firewall while the tunnel has not yet
        // been stopped here.
        co_await _deps.dumpFirewallState(bypassIps);
    } catch (...) {
    }
    requireAlive(alive, operationId);
    ensureCurrent();
    if (!_callbacks.physicalNetworkAvailable()) co_return receipt;
    log("Windows VPN health check failed. Route may be ok but TCP is blocked; suspected WFP/kill-switch/tunnel "
        "blackhole. Stopping VPN to recover network.");
    // A failed stop is logged inside this call, so the caller still gets the health error and not
    // the stop error.
    co_await _rollbackWindowsVpn(operationId);
    requireAlive(alive, operationId);
    ensureCurrent();
    throw TunnelStateError(kWindowsHealthCheckFailed);
}

base::Future<bool> VpnRuntime::_verifyWindowsBypassHealth(std::vector<BypassTarget> targets) {
    const auto alive = _lifetime.watch();
    const std::vector<std::string> candidates = BypassResolver::collectControlPlaneIps(targets);
    // With nothing to probe the tunnel counts as healthy; answering false would make the caller
    // stop it.
    if (candidates.empty()) {
        log("Windows bypass health skipped: no control-plane IPs.");
        co_return true;
    }
    const auto start = _deps.clock.monotonicNow();
    const bool ready = co_await _deps.probeTcpEndpoints(candidates);
    requireAlive(alive, "vpn-health");
    log(std::string("Windows bypass TCP health ready=") + (ready ? "true" : "false") +
        " durationMs=" + std::to_string(base::millisecondsSince(_deps.clock, start)) +
        " candidates=" + std::to_string(candidates.size()));
    co_return ready;
}

base::Future<void> VpnRuntime::_rollbackWindowsVpn(std::string operationId) {
    const auto alive = _lifetime.watch();
    std::optional<std::string> failure;
    try {
        co_await _client.stopVpn(operationId, false);
    } catch (const std::exception& error) {
        // Kept as text and logged after the handler, and only if the runtime still exists, since
        // log() goes through its callbacks.
        failure = error.what();
    }
    if (failure && alive) log("Windows VPN rollback stop failed: " + *failure);
}

base::Future<void> VpnRuntime::stopVpn(std::optional<std::string> operationId, bool preserveUserIntent) {
    log(std::string("stopVpn() preserveUserIntent=") + (preserveUserIntent ? "true" : "false"));
    // Hands back the client's future directly: nothing of the runtime is used after the call, so
    // no lifetime watch is needed, and a failure reaches the caller.
    return _client.stopVpn(operationId, preserveUserIntent);
}

base::Future<std::optional<VpnStage>> VpnRuntime::getStatus() {
    const auto alive = _lifetime.watch();
    log(" Getting stage ");
    const VpnStage stage = co_await _client.stage();
    // The stage is returned even when the runtime has gone; only the log line is dropped.
    if (alive) log(" Stage:" + vpnStageName(stage));
    co_return stage;
}

base::Future<VpnUpdateCapabilities> VpnRuntime::getCapabilities() {
    const auto alive = _lifetime.watch();
    std::optional<std::string> failure;
    try {
        co_return co_await _client.getCapabilities();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Reached only after a failure, so the text is set. A failed query is answered with no
    // capabilities instead of an error.
    if (alive) log("Native VPN capability negotiation failed: " + *failure);
    co_return VpnUpdateCapabilities::none();
}

base::Future<void> VpnRuntime::updateVpn(std::function<void()> ensureCurrent, NetConfig config,
                                         std::int64_t configVersion, std::string operationId) {
    const auto alive = _lifetime.watch();
    ensureCurrent();
    const std::string serverAddress = firstPeerEndpoint(config);
    // Unlike a start, an update waits for no maintenance lookup: it takes the cached targets,
    // accepts stale LAN routes and forces no refresh.
    const std::vector<BypassTarget> targets = _deps.cachedMaintenanceTargets(config);
    const std::string text = co_await _windowsWgQuickConfig(config, targets, true, false);
    requireAlive(alive, operationId);
    ensureCurrent();
    const engine::EncodableValue reply =
        co_await _client.updateVpn(targets, configVersion, {}, operationId, serverAddress, text);
    requireAlive(alive, operationId);
    ensureCurrent();
    const engine::EncodableValue* success = reply.find("success");
    // Only an explicit false is a failure; a reply without "success" counts as applied. For
    // example, success false with errorCode "VPN_ROUTE_MISMATCH" throws an exception whose
    // requiresReconnect() is true, while a missing code becomes "UPDATE_FAILED", for which it is
    // false.
    if (success == nullptr || *success != engine::EncodableValue(false)) co_return;
    const engine::EncodableValue* version = reply.find("currentConfigVersion");
    throw NativeVpnUpdateException(textOf(reply, "errorCode").value_or("UPDATE_FAILED"),
                                   textOf(reply, "errorMessage").value_or("Native VPN configuration update failed."),
                                   version != nullptr ? version->asInt() : std::nullopt);
}

}  // namespace lumvale
