/*
 * Answers the plug-in's method calls and pushes the stages that go with them. A call is recorded,
 * checked against the known names, then given the next scripted reply of its method or else a
 * default one. That reply is delivered at once, after a timer, or never; delivering it also drives
 * the engine hooks and the stages around start and stop. Nothing here locks, so calls, timers and
 * pushes must share one thread.
 */
#include "standins/tunnel_engine/tunnel_plugin_standin.h"

#include "engine/plugins/tunnel_plugin_channels.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumvale::standin {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// A name outside this list is answered as not implemented even when a reply was scripted for it;
// that reply stays in its queue.
const std::vector<std::string> kMethods{
    "initialize",          "start",          "stop",
    "update",              "stage",          "cancelOperation",
    "getRuntimeConfiguration", "getRuntimeListenPort", "getBootstrapGrpcPort",
    "getCapabilities",     "repairVpnService", "bypassHttpRequest",
    "bypassUdpRequest",    "resolveP2PIpv6Source",
};

// A missing key and a value of another type look the same to the caller.
std::optional<std::string> textArgument(const EncodableValue& arguments, std::string_view key) {
    const EncodableValue* value = arguments.find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* text = value->getIf<std::string>()) return *text;
    return std::nullopt;
}

std::optional<std::int64_t> intArgument(const EncodableValue& arguments, std::string_view key) {
    const EncodableValue* value = arguments.find(key);
    return value != nullptr ? value->asInt() : std::nullopt;
}

// Whether the plug-in's own answer to "start" says the tunnel came up.
bool acceptsStart(const EncodableValue& value, bool isValue) {
    // An error reply never counts as accepted. Of the values, false and any text other than
    // "success" or an empty one refuse the start; a null, a map or a number accepts it.
    if (!isValue) return false;
    if (const auto* flag = value.getIf<bool>()) return *flag;
    if (const auto* text = value.getIf<std::string>()) return text->empty() || *text == "success";
    return true;
}

// The address this computer would send from toward `destination`, as the
// system's routing picks it: a UDP socket connected there, then read back.
// Connecting a datagram socket sends nothing.
EncodableMap resolveIpv6Source(const std::string& destination) {
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_port = htons(9);
    // Anything but a numeric IPv6 address, such as a host name or an IPv4 address, ends here
    // before a socket is opened.
    if (inet_pton(AF_INET6, destination.c_str(), &target.sin6_addr) != 1) {
        return {{"success", false}, {"errorCode", "invalid_destination"}, {"method", "udpConnect"}};
    }
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {{"success", false}, {"errorCode", "socket_failed"}, {"systemError", std::strerror(errno)},
                {"method", "udpConnect"}};
    }
    EncodableMap reply;
    sockaddr_in6 source{};
    socklen_t length = sizeof(source);
    char text[INET6_ADDRSTRLEN] = {};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        // The system's error text is taken before the socket is closed, because close may change
        // errno.
        reply = {{"success", false}, {"errorCode", "no_route"}, {"systemError", std::strerror(errno)}};
    } else if (::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &length) != 0 ||
               inet_ntop(AF_INET6, &source.sin6_addr, text, sizeof(text)) == nullptr) {
        reply = {{"success", false}, {"errorCode", "source_unavailable"}, {"systemError", std::strerror(errno)}};
    } else {
        reply = {{"success", true}, {"address", std::string(text)}};
    }
    ::close(fd);
    // Added once for the three outcomes above; the two early returns carry it themselves.
    reply.emplace_back("method", "udpConnect");
    return reply;
}

}  // namespace

ScriptedReply ScriptedReply::value(EncodableValue value) {
    ScriptedReply reply;
    reply._value = std::move(value);
    return reply;
}

ScriptedReply ScriptedReply::platformError(std::string code, std::optional<std::string> message,
                                           EncodableValue details) {
    ScriptedReply reply;
    reply._kind = Kind::platformError;
    reply._code = std::move(code);
    reply._message = std::move(message);
    // The details share the field that holds a plain value, so the kind must be checked before the
    // field is read as an answer.
    reply._value = std::move(details);
    return reply;
}

ScriptedReply ScriptedReply::noReply() {
    ScriptedReply reply;
    reply._kind = Kind::noReply;
    return reply;
}

// Works on a copy, as thenStages does, so the two can be chained in either order and a stored
// reply can be reused with another delay.
ScriptedReply ScriptedReply::after(base::Duration delay) const {
    ScriptedReply reply = *this;
    reply._delay = delay;
    return reply;
}

ScriptedReply ScriptedReply::thenStages(std::vector<std::string> stages) const {
    ScriptedReply reply = *this;
    // An empty list is not the same as none set: it pushes nothing after the reply, while an unset
    // one falls back to "connected".
    reply._stagesAfterStart = std::move(stages);
    return reply;
}

// Keeps the application's listen, so stages can be pushed while it lasts.
class TunnelPluginStandin::StageHandler final : public engine::StreamHandler {
public:
    std::optional<engine::StreamHandlerError> onListen(const EncodableValue&,
                                                       std::unique_ptr<engine::EventSink> events) override {
        sink = std::move(events);
        return std::nullopt;
    }
    std::optional<engine::StreamHandlerError> onCancel(const EncodableValue&) override {
        // From here until the next listen, events are dropped.
        sink.reset();
        return std::nullopt;
    }

    std::unique_ptr<engine::EventSink> sink;
};

TunnelPluginStandin::TunnelPluginStandin(engine::BinaryMessenger& platformMessenger, base::Clock& clock,
                                         TunnelEngineHooks* hooks)
    : _control(platformMessenger, engine::tunnel_plugin::kControlChannel),
      _stageChannel(platformMessenger, engine::tunnel_plugin::kStageChannel),
      _stageHandler(std::make_shared<StageHandler>()),
      _clock(clock),
      _hooks(hooks) {
    _stageChannel.setStreamHandler(_stageHandler);
    _control.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        handle(call, std::move(result));
    });
}

TunnelPluginStandin::~TunnelPluginStandin() = default;

void TunnelPluginStandin::scriptReply(const std::string& method, ScriptedReply reply) {
    _scripted[method].push_back(std::move(reply));
}

std::vector<EncodableValue> TunnelPluginStandin::argumentsOf(const std::string& method) const {
    std::vector<EncodableValue> arguments;
    for (const Call& call : _calls) {
        if (call.method == method) arguments.push_back(call.arguments);
    }
    return arguments;
}

void TunnelPluginStandin::pushStage(const std::string& stage, const std::optional<std::string>& operationId) {
    // Kept even when nobody listens, so a later "stage" call still reports it. Events sent
    // straight through pushEvent leave it unchanged.
    _stage = stage;
    // An empty id counts as no id, and the stage then goes out as plain text.
    if (operationId && !operationId->empty()) {
        pushEvent(EncodableMap{{"stage", stage}, {"operationId", *operationId}});
    } else {
        pushEvent(stage);
    }
}

void TunnelPluginStandin::pushEvent(const EncodableValue& event) {
    // Events are not queued: one pushed before the application listens is lost to it.
    if (_stageHandler->sink) _stageHandler->sink->success(event);
}

bool TunnelPluginStandin::hasStageListener() const { return static_cast<bool>(_stageHandler->sink); }

bool TunnelPluginStandin::isKnownMethod(const std::string& method) const {
    return std::find(kMethods.begin(), kMethods.end(), method) != kMethods.end();
}

void TunnelPluginStandin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    // Recorded before any check, so unknown methods and calls that stay unanswered show up in the
    // record too.
    _calls.push_back({call.method, call.arguments});
    if (!isKnownMethod(call.method)) {
        result->notImplemented();
        return;
    }
    std::optional<ScriptedReply> scripted;
    if (auto queued = _scripted.find(call.method); queued != _scripted.end() && !queued->second.empty()) {
        scripted = std::move(queued->second.front());
        // Each scripted reply serves one call. With two queued, the third call of that method gets
        // the default again.
        queued->second.pop_front();
    }
    const ScriptedReply reply = scripted ? std::move(*scripted) : defaultReply(call);
    if (reply._kind == ScriptedReply::Kind::noReply) {
        _unanswered.push_back(std::move(result));
        return;
    }
    // A zero or negative delay is answered before this handler returns, without a timer.
    if (reply._delay <= base::Duration::zero()) {
        answer(call, reply, *result);
        return;
    }
    // Timers that have run are cleared out here, on the next delayed call, so the list does not
    // grow with every delay.
    std::erase_if(_delayed, [](const base::Timer& timer) { return !timer.isActive(); });
    // Shared ownership lets the callback be copied, which a captured unique_ptr would prevent. The
    // call and the reply are captured by value because both may be gone when the timer fires. Each
    // delay runs by itself, so a later call with a shorter delay is answered first.
    std::shared_ptr<engine::MethodResult> pending = std::move(result);
    _delayed.push_back(_clock.oneShot(reply._delay, [this, call, reply, pending] { answer(call, reply, *pending); }));
}

ScriptedReply TunnelPluginStandin::defaultReply(const engine::MethodCall& call) const {
    const std::string& method = call.method;
    const EncodableValue& arguments = call.arguments;
    if (method == "start") {
        const auto config = textArgument(arguments, "wgQuickConfig");
        const auto port = intArgument(arguments, "grpcPort");
        // Ports 1 to 65535 pass; 0 and 65536 are refused. The refusal is an error reply, so answer
        // pushes no stage and leaves the engine alone.
        if (!config || config->empty() || !port || *port < 1 || *port > 65535) {
            return ScriptedReply::platformError("invalid_arguments", "start needs wgQuickConfig and grpcPort");
        }
        return ScriptedReply::value("success");
    }
    if (method == "update") {
        const auto version = intArgument(arguments, "configVersion");
        if (!version) return ScriptedReply::platformError("invalid_arguments", "update needs configVersion");
        // The version is echoed from the arguments rather than from the parsed number, so it goes
        // back in the encoding it came in. A call with version 7 gets 7 in both fields.
        return ScriptedReply::value(EncodableMap{{"success", true},
                                                 {"configVersion", *arguments.find("configVersion")},
                                                 {"currentConfigVersion", *arguments.find("configVersion")}});
    }
    if (method == "stage") return ScriptedReply::value(_stage);
    if (method == "getRuntimeConfiguration") {
        if (_hooks != nullptr) return ScriptedReply::value(_hooks->runtimeConfigurationText());
        // Same framing as the engine's own text, key first and errno last, but without peers.
        return ScriptedReply::value("private_key=" + std::string(64, '0') +
                                    "\nlisten_port=" + std::to_string(kListenPort) + "\nerrno=0\n");
    }
    if (method == "getRuntimeListenPort") {
        return ScriptedReply::value(_hooks != nullptr ? _hooks->runtimeListenPort() : std::int32_t{kListenPort});
    }
    if (method == "getCapabilities") {
        // What a desktop plug-in can do in place; the two mobile flags stay false.
        return ScriptedReply::value(EncodableMap{{"deviceIncrementalUpdate", true},
                                                 {"transactionalRouteUpdate", true},
                                                 {"androidTunHotSwap", false},
                                                 {"peerPolicyIncrementalUpdate", true},
                                                 {"appleAtomicRouteUpdate", false}});
    }
    if (method == "bypassHttpRequest" || method == "bypassUdpRequest") {
        return ScriptedReply::platformError("unsupported", "Native bypass requests are not served on this platform.");
    }
    if (method == "resolveP2PIpv6Source") {
        return ScriptedReply::value(resolveIpv6Source(textArgument(arguments, "destination").value_or("")));
    }
    if (method == "getBootstrapGrpcPort" && _bootstrapGrpcPort) {
        return ScriptedReply::value(static_cast<std::int32_t>(*_bootstrapGrpcPort));
    }
    // initialize, stop, cancelOperation, repairVpnService, and a bootstrap
    // gRPC port that was not set: nothing to report.
    return ScriptedReply::value(EncodableValue());
}

void TunnelPluginStandin::answer(const engine::MethodCall& call, const ScriptedReply& reply,
                                 engine::MethodResult& result) {
    // Tells a real value from an error whose details sit in the same field.
    const bool isValue = reply._kind == ScriptedReply::Kind::value;
    const std::optional<std::string> operationId = textArgument(call.arguments, "operationId");
    // A start refused by its value, such as false, skips this block and is still sent below as a
    // success reply, with no stages and no engine.
    if (call.method == "start" && acceptsStart(reply._value, isValue)) {
        pushStage("prepare", operationId);
        pushStage("connecting", operationId);
        if (_hooks != nullptr) {
            // A scripted reply bypasses the argument check in defaultReply, so an accepted start
            // may lack its arguments; the engine then gets an empty text or port 0.
            _hooks->engineStart(textArgument(call.arguments, "wgQuickConfig").value_or(""),
                                static_cast<std::int32_t>(intArgument(call.arguments, "grpcPort").value_or(0)));
        }
        // The reply goes out between the two groups of stages: "prepare" and "connecting" are
        // pushed before it, "connected" or the scripted stages after it. Moving it would change
        // the order the application sees.
        result.success(reply._value);
        for (const std::string& stage : reply._stagesAfterStart.value_or(std::vector<std::string>{"connected"})) {
            pushStage(stage, operationId);
        }
        return;
    }
    // A stop answered with any value, even false, ends the engine and runs through both stages.
    // One scripted as an error falls through, and the engine and the last stage stay as they were.
    if (call.method == "stop" && isValue) {
        pushStage("disconnecting", operationId);
        if (_hooks != nullptr) _hooks->engineStop();
        result.success(reply._value);
        pushStage("disconnected", operationId);
        return;
    }
    if (isValue) {
        result.success(reply._value);
    } else {
        result.error(reply._code, reply._message, reply._value);
    }
}

}  // namespace lumvale::standin
