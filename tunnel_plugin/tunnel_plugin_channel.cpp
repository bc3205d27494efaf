/*
 * Turns typed tunnel requests into calls on the control channel, checks the loosely typed replies,
 * and turns events of the stage channel into a stream of stages. Start, stop and update share one
 * path: the operation id goes to the shared authority, the call is sent, the wait ends early if
 * that id goes stale, and the authority is asked once more before the result is handed on. Stage
 * events pass through the same authority. Queries are not tracked by an operation id; their
 * replies go straight to decoding, where a null port or configuration means none and a malformed
 * one throws.
 */
#include "tunnel_plugin/tunnel_plugin_channel.h"

#include "app/utils/text_util.h"
#include "base/json.h"
#include "engine/platform_exception.h"
#include "engine/plugins/tunnel_plugin_channels.h"
#include "tunnel_plugin/encodable_json.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <cmath>
#include <utility>

namespace lumvale {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

constexpr const char* kProviderBundleIdentifier = "com.ostrane.lumvale.extension";
constexpr char kListenPortRangeMessage[] = "Native runtime listen port must be an integer between 1 and 65535.";
constexpr char kBootstrapPortRangeMessage[] = "Bootstrap gRPC port must be an integer between 1 and 65535.";

// Takes the full 64 bits so that the range is tested before a caller narrows to int. Narrowed
// first, 4295019116 could pass as port 51820.
bool isPort(std::int64_t value) { return value >= 1 && value <= 65535; }

// {"windowsControlRequest": the JSON text of {"type": type}}.
EncodableValue controlRequestArguments(const std::string& type) {
    return EncodableMap{{"windowsControlRequest", base::Json{{"type", type}}.dump()}};
}

// Without an id the key is left out altogether instead of being sent as null.
void addOperationId(EncodableMap& arguments, const std::optional<std::string>& operationId) {
    if (operationId) arguments.emplace_back("operationId", *operationId);
}

// A text reply must be blank or "success" in any letter case; other replies pass.
void checkStartReply(const EncodableValue& reply) {
    const auto* text = reply.getIf<std::string>();
    if (text == nullptr) return;
    const std::string trimmed = text_util::trimmed(*text);
    if (trimmed.empty() || text_util::asciiLower(trimmed) == "success") return;
    // The plug-in's own text, without its outer blanks, becomes the error message.
    throw engine::PlatformException("NATIVE_START_FAILED", trimmed);
}

// Brings text and map replies to one form, then compares versions. For request 7, a reply of
// {"configVersion":6} throws, while a map without a readable integer version is accepted. A reply
// that is neither text nor a map is returned unchanged.
EncodableValue decodeUpdateReply(const EncodableValue& reply, std::int64_t requestedVersion) {
    EncodableValue decoded = reply;
    if (const auto* text = reply.getIf<std::string>()) {
        const std::optional<base::Json> json = base::json::parse(*text);
        if (!json || !json->is_object()) throw TunnelFormatError("Native VPN update response must be a JSON object.");
        decoded = encodableFromJson(*json);
    }
    if (decoded.is<EncodableMap>()) {
        const EncodableValue* version = decoded.find("configVersion");
        const std::optional<std::int64_t> replied = version != nullptr ? version->asInt() : std::nullopt;
        if (replied && *replied != requestedVersion) {
            throw TunnelStateError("Native VPN update response version " + std::to_string(*replied) +
                                   " does not match request version " + std::to_string(requestedVersion) + ".");
        }
    }
    return decoded;
}

// Null means no configuration. Text is either the configuration itself or a JSON object wrapping
// it; the object must carry the bool true under "success" and a non-empty configuration text, or
// this throws.
std::optional<std::string> decodeRuntimeConfiguration(const EncodableValue& reply) {
    if (reply.isNull()) return std::nullopt;
    const auto* text = reply.getIf<std::string>();
    if (text == nullptr) {
        throw engine::PlatformException("runtime_configuration_query_failed",
                                        "Native runtime configuration response is not a string.");
    }
    const std::optional<base::Json> json = base::json::parse(*text);
    // Plain UAPI get text is not JSON: it is the configuration itself.
    if (!json || !json->is_object()) return *text;
    const EncodableValue object = encodableFromJson(*json);
    if (!isExactlyTrue(object, "success")) {
        throw engine::PlatformException(
            textOf(object, "errorCode").value_or("runtime_configuration_query_failed"),
            textOf(object, "errorMessage"));
    }
    const EncodableValue* configuration = object.find("runtimeConfiguration");
    // The second name is tried only when the first is absent or null. An empty text under the
    // first name does not fall through to it but ends in the throw below.
    if (configuration == nullptr || configuration->isNull()) configuration = object.find("configuration");
    if (configuration != nullptr) {
        if (const auto* found = configuration->getIf<std::string>(); found != nullptr && !found->empty()) {
            return *found;
        }
    }
    throw engine::PlatformException("runtime_configuration_unavailable", "Runtime configuration response is empty.");
}

// Accepts a bare number, a map, or JSON text of either. The text
// {"success":true,"listenPort":51820} is parsed to a map, reduced to its port member and returned
// as 51820; the text "51820" skips the map step.
std::optional<int> decodeListenPort(const EncodableValue& reply) {
    if (reply.isNull()) return std::nullopt;
    EncodableValue value = reply;
    if (const auto* text = reply.getIf<std::string>()) {
        try {
            value = encodableFromJson(base::Json::parse(*text));
        } catch (const base::Json::parse_error& error) {
            // Rethrown as the error type that a bad port number also gives, so callers need not
            // know the JSON library's exceptions.
            throw TunnelFormatError(error.what());
        }
    }
    if (value.is<EncodableMap>()) {
        if (!isExactlyTrue(value, "success")) {
            throw engine::PlatformException(textOf(value, "errorCode").value_or("runtime_listen_port_query_failed"),
                                            textOf(value, "errorMessage").value_or("Runtime listen port query failed."));
        }
        const EncodableValue* port = value.find("listenPort");
        // The conditional yields a temporary copy, which matters because port points into value:
        // assigning *port directly would read from the map being replaced. A missing member leaves
        // an empty value, which the port check below rejects.
        value = port != nullptr ? *port : EncodableValue();
    }
    const std::optional<std::int64_t> port = value.asInt();
    if (!port || !isPort(*port)) throw TunnelFormatError(kListenPortRangeMessage);
    return static_cast<int>(*port);
}

std::optional<int> decodeBootstrapGrpcPort(const EncodableValue& reply) {
    if (reply.isNull()) return std::nullopt;
    std::optional<std::int64_t> port = reply.asInt();
    // A double is cut toward zero, so 50051.9 gives 50051 and 0.9 gives 0, which the range check
    // refuses. The finite and 1e18 tests keep the number inside int64, since casting a double
    // outside that range is undefined.
    if (const auto* real = reply.getIf<double>(); real != nullptr && std::isfinite(*real) && std::abs(*real) < 1e18) {
        port = static_cast<std::int64_t>(std::trunc(*real));
    }
    if (!port || !isPort(*port)) throw TunnelFormatError(kBootstrapPortRangeMessage);
    return static_cast<int>(*port);
}

// Null counts as an empty map; any other reply that is not a map throws, with the method name in
// the message.
EncodableMap replyMapOrEmpty(const EncodableValue& reply, const std::string& method) {
    if (reply.isNull()) return {};
    if (const auto* map = reply.getIf<EncodableMap>()) return *map;
    throw TunnelFormatError("Native " + method + " response must be a map.");
}

}  // namespace

TunnelPluginChannel::TunnelPluginChannel(engine::BinaryMessenger& messenger)
    : _control(messenger, engine::tunnel_plugin::kControlChannel),
      _stageEvents(messenger, engine::tunnel_plugin::kStageChannel) {}

base::Future<EncodableValue> TunnelPluginChannel::call(const std::string& method, EncodableValue arguments) {
    return _control.invokeMethod(method, arguments);
}

// Lets the plug-in's reply and the staleness of the operation race for one completer; whichever
// comes first decides the result. Without an id, or with an empty one, there is nothing to watch
// and the plain reply is returned.
base::Future<EncodableValue> TunnelPluginChannel::trackedCall(const std::string& method, EncodableValue arguments,
                                                             const std::optional<std::string>& operationId) {
    base::Future<EncodableValue> reply = call(method, std::move(arguments));
    if (!operationId || operationId->empty()) return reply;
    // A plug-in that never answers a cancelled or superseded operation must not
    // hold its caller (and whatever lock the caller holds) for good.
    base::Completer<EncodableValue> answered;
    // Both callbacks hold copies of the completer, which must refer to one completion. The
    // isCompleted test drops the loser, such as a reply that arrives after the operation went
    // stale.
    reply.onComplete([answered](const base::Future<EncodableValue>& done) mutable {
        if (!answered.isCompleted()) base::completeFrom(answered, done);
    });
    _shared->authority.whenStale(*operationId).onComplete([answered, id = *operationId](const base::Future<void>&) mutable {
        if (!answered.isCompleted()) answered.completeError(StaleVpnOperationException(id));
    });
    return answered.future();
}

base::Future<void> TunnelPluginChannel::initialize() {
    // Built before the wait: g++ 12 cannot keep text literals inside a co_await expression.
    EncodableMap arguments{{"localizedDescription", "Lumvale"}, {"win32ServiceName", "Lumvale"}};
    co_await call("initialize", std::move(arguments));
}

base::Future<EncodableValue> TunnelPluginChannel::startVpn(VpnStartRequest request) {
    // Tested before the authority is touched, so a request with a bad port does not disturb the
    // operation already in force.
    if (request.grpcPort < 1 || request.grpcPort > 65535) {
        throw TunnelArgumentError("grpcPort", "must be in 1..65535");
    }
    // A local copy lets the code after the wait reach the authority without using this object,
    // which may be gone by then.
    auto shared = _shared;
    shared->authority.activate(request.operationId);
    EncodableMap arguments{
        {"serverAddress", request.serverAddress},
        {"wgQuickConfig", request.wgQuickConfig},
        {"providerBundleIdentifier", kProviderBundleIdentifier},
        {"excludeApiIps", EncodableList{}},
        {"bypassTargets", std::move(request.bypassTargets)},
        {"grpcPort", static_cast<std::int32_t>(request.grpcPort)},
    };
    addOperationId(arguments, request.operationId);
    const EncodableValue reply = co_await trackedCall("start", std::move(arguments), request.operationId);
    // The id may have lost its standing while the reply was on its way. Asking before the reply is
    // read keeps an outdated start from being judged by its text.
    shared->authority.check(request.operationId);
    checkStartReply(reply);
    co_return reply;
}

// A stop takes over the authority just as a start does, and the content of its reply is ignored;
// only the completion or error of the call counts.
base::Future<void> TunnelPluginChannel::stopVpn(std::optional<std::string> operationId, bool preserveUserIntent) {
    auto shared = _shared;
    shared->authority.activate(operationId);
    EncodableMap arguments;
    addOperationId(arguments, operationId);
    arguments.emplace_back("preserveUserIntent", preserveUserIntent);
    co_await trackedCall("stop", std::move(arguments), operationId);
    shared->authority.check(operationId);
}

base::Future<EncodableValue> TunnelPluginChannel::updateVpn(VpnUpdateRequest request) {
    if (request.configVersion < 1) throw TunnelArgumentError("configVersion", "must be positive");
    auto shared = _shared;
    shared->authority.activate(request.operationId);
    EncodableList excludeApiIps(request.excludeApiIps.begin(), request.excludeApiIps.end());
    // Version, configuration and scope go out twice, in this JSON text and as members of the map
    // below. A change to one must be made in the other too.
    const base::Json controlRequest{{"type", "updateConfig"},
                                    {"configVersion", request.configVersion},
                                    {"configText", request.wgQuickConfig},
                                    {"updateScope", "routesOnly"}};
    EncodableMap arguments{
        {"serverAddress", request.serverAddress},
        {"wgQuickConfig", request.wgQuickConfig},
        {"providerBundleIdentifier", kProviderBundleIdentifier},
        {"configVersion", encodableInt(request.configVersion)},
        {"excludeApiIps", std::move(excludeApiIps)},
        {"bypassTargets", std::move(request.bypassTargets)},
        {"preserveDeviceState", true},
        {"updateScope", "routesOnly"},
    };
    addOperationId(arguments, request.operationId);
    arguments.emplace_back("windowsControlRequest", controlRequest.dump());
    const EncodableValue reply = co_await trackedCall("update", std::move(arguments), request.operationId);
    shared->authority.check(request.operationId);
    co_return decodeUpdateReply(reply, request.configVersion);
}

base::Future<VpnStage> TunnelPluginChannel::stage() {
    const EncodableValue reply = co_await call("stage");
    const auto* text = reply.getIf<std::string>();
    // A reply that is not text is treated as an absent stage. The second argument differs from the
    // one used for stage events, so the two paths should not be merged without keeping that
    // difference.
    co_return decodeVpnStage(text != nullptr ? std::optional<std::string>(*text) : std::nullopt,
                             VpnStage::disconnected);
}

base::Future<void> TunnelPluginChannel::cancelOperation(std::string operationId) {
    // The authority is told before the message is sent, so a call waiting under this id can end
    // without the plug-in having answered the cancellation.
    _shared->authority.cancel(operationId);
    EncodableMap arguments{{"operationId", operationId}};
    co_await call("cancelOperation", std::move(arguments));
}

base::Future<std::optional<std::string>> TunnelPluginChannel::getRuntimeConfiguration() {
    co_return decodeRuntimeConfiguration(
        co_await call("getRuntimeConfiguration", controlRequestArguments("getRuntimeConfiguration")));
}

base::Future<std::optional<int>> TunnelPluginChannel::getRuntimeListenPort() {
    co_return decodeListenPort(co_await call("getRuntimeListenPort", controlRequestArguments("getRuntimeListenPort")));
}

base::Future<std::optional<int>> TunnelPluginChannel::getBootstrapGrpcPort() {
    co_return decodeBootstrapGrpcPort(co_await call("getBootstrapGrpcPort"));
}

// A capability counts only when the reply holds the bool true for it. An absent member, the number
// 1 or the text "true" all read as not supported.
base::Future<VpnUpdateCapabilities> TunnelPluginChannel::getCapabilities() {
    const EncodableValue reply = co_await call("getCapabilities");
    co_return VpnUpdateCapabilities{
        .deviceIncrementalUpdate = isExactlyTrue(reply, "deviceIncrementalUpdate"),
        .transactionalRouteUpdate = isExactlyTrue(reply, "transactionalRouteUpdate"),
        .androidTunHotSwap = isExactlyTrue(reply, "androidTunHotSwap"),
        .peerPolicyIncrementalUpdate = isExactlyTrue(reply, "peerPolicyIncrementalUpdate"),
        .appleAtomicRouteUpdate = isExactlyTrue(reply, "appleAtomicRouteUpdate"),
    };
}

base::Future<void> TunnelPluginChannel::repairVpnService() { co_await call("repairVpnService"); }

base::Future<EncodableMap> TunnelPluginChannel::bypassHttpRequest(EncodableMap request) {
    co_return replyMapOrEmpty(co_await call("bypassHttpRequest", std::move(request)), "bypassHttpRequest");
}

base::Future<EncodableMap> TunnelPluginChannel::bypassUdpRequest(EncodableMap request) {
    co_return replyMapOrEmpty(co_await call("bypassUdpRequest", std::move(request)), "bypassUdpRequest");
}

base::Stream<VpnStage> TunnelPluginChannel::vpnStageSnapshot() {
    // Only the first call subscribes; later ones return the stream of the same controller. A
    // second subscription would hand each event to onStageEvent twice.
    if (!_listening) {
        _listening = true;
        // The handlers are attached before listen is called below, so events that follow at once
        // find a receiver. The data handler uses this object, so the subscription must not outlive
        // it; the error handler holds only the stage controller.
        _stageSubscription = _stageEvents.events().listen(
            [this](const EncodableValue& event) { onStageEvent(event); },
            [stages = _stages](std::exception_ptr error) { stages->addError(error); });
        // A failed listen call has no caller waiting for it, so its error is passed to the
        // listeners of the stage stream.
        _stageEvents.listen().onComplete([stages = _stages](const base::Future<void>& done) {
            if (!done.hasError()) return;
            try {
                // Called for its throw alone: it raises the stored error so that current_exception
                // can pick it up.
                done.result();
            } catch (...) {
                stages->addError(std::current_exception());
            }
        });
    }
    return _stages->stream();
}

// A map event carries a stage and perhaps an operation id, a text event only a stage. Any other
// event leaves both absent and still goes through the checks below.
void TunnelPluginChannel::onStageEvent(const EncodableValue& event) {
    std::optional<std::string> stageText;
    std::optional<std::string> operationId;
    if (event.is<EncodableMap>()) {
        stageText = textOf(event, "stage");
        operationId = textOf(event, "operationId");
    } else if (const auto* text = event.getIf<std::string>()) {
        stageText = *text;
    }
    // Comes before the comparison with the last stage, so a refused event leaves _lastStage alone.
    // Otherwise it could cause the next admitted event to be dropped as a repeat.
    if (!_shared->authority.admitsStage(operationId)) return;
    // An absent stage compares unequal to "denied", so no separate test for it is needed before
    // decoding.
    const VpnStage stage =
        stageText == "denied" ? VpnStage::disconnected : decodeVpnStage(stageText, VpnStage::noConnection);
    // Repeats are dropped after decoding, so different texts with one meaning count as equal:
    // "denied" right after a disconnected stage adds nothing to the stream.
    if (stage == _lastStage) return;
    _lastStage = stage;
    _stages->add(stage);
}

}  // namespace lumvale
