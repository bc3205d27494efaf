#pragma once
// Plays the tunnel plug-in: serves its control channel with all fourteen
// methods and pushes stages on its stage channel, behind the same names the
// application uses. With engine hooks, an accepted start builds the simulated
// tunnel engine and the readbacks come from it; without, a minimal readback.
//
// Every call is recorded. A test may script the next replies of a method: a
// value (text, map, false, none), a platform error with code, message and
// details, a delay, or no reply at all; scripted replies win over the
// defaults. By default a start that is answered with success emits "prepare"
// and "connecting" before its reply and "connected" after it (a script may
// name other stages to follow the reply, or none), and a stop emits
// "disconnecting" and "disconnected", each tagged with the call's operation id. The stage channel de-duplicates on the application side, so
// a session must end in "disconnected" for the next "connected" to be seen.
//
// Runs on the thread of the platform messenger. It carries no traffic.
#include "base/async/clock.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "standins/tunnel_engine/tunnel_engine_hooks.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale::standin {

// One scripted answer to a call of the control channel.
class ScriptedReply {
public:
    static ScriptedReply value(engine::EncodableValue value);
    static ScriptedReply platformError(std::string code, std::optional<std::string> message = std::nullopt,
                                       engine::EncodableValue details = engine::EncodableValue());
    // The call stays unanswered for as long as the stand-in lives.
    static ScriptedReply noReply();
    // The same answer, given `delay` after the call arrived.
    ScriptedReply after(base::Duration delay) const;
    // For an accepted start: the stages pushed after the reply instead of
    // "connected". None leaves the tunnel connecting, as a service that never
    // comes up would; "wait_connection" or "authenticating" as the system
    // reports a tunnel that cannot connect or still needs the user's consent.
    ScriptedReply thenStages(std::vector<std::string> stages) const;

private:
    friend class TunnelPluginStandin;
    enum class Kind { value, platformError, noReply };

    Kind _kind = Kind::value;
    engine::EncodableValue _value;
    std::string _code;
    std::optional<std::string> _message;
    base::Duration _delay{0};
    std::optional<std::vector<std::string>> _stagesAfterStart;
};

class TunnelPluginStandin final : public engine::Plugin {
public:
    struct Call {
        std::string method;
        engine::EncodableValue arguments;
    };

    // The listen port the readbacks report without engine hooks.
    static constexpr int kListenPort = 51820;

    // `platformMessenger` is the host's side; `clock` times scripted delays;
    // `hooks` may be null.
    TunnelPluginStandin(engine::BinaryMessenger& platformMessenger, base::Clock& clock,
                        TunnelEngineHooks* hooks = nullptr);
    ~TunnelPluginStandin() override;

    // Queues `reply` for the next call of `method` not yet answered by a script.
    void scriptReply(const std::string& method, ScriptedReply reply);

    // The bootstrap gRPC port "getBootstrapGrpcPort" reports from now on; none
    // (the default) as a desktop plug-in without a running system profile.
    void setBootstrapGrpcPort(std::optional<int> port) { _bootstrapGrpcPort = port; }

    const std::vector<Call>& calls() const { return _calls; }
    // The arguments of every call of `method`, in order.
    std::vector<engine::EncodableValue> argumentsOf(const std::string& method) const;

    // Pushes a stage as text, or as {"stage", "operationId"} when an id is given.
    void pushStage(const std::string& stage, const std::optional<std::string>& operationId = std::nullopt);
    // Pushes any event as it is.
    void pushEvent(const engine::EncodableValue& event);
    bool hasStageListener() const;
    // Lets every call held without a reply go, as a plug-in that goes away would:
    // each caller then learns that it was never answered.
    void forgetUnanswered() { _unanswered.clear(); }

private:
    class StageHandler;

    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    ScriptedReply defaultReply(const engine::MethodCall& call) const;
    void answer(const engine::MethodCall& call, const ScriptedReply& reply, engine::MethodResult& result);
    bool isKnownMethod(const std::string& method) const;

    engine::MethodChannel _control;
    engine::EventChannel _stageChannel;
    std::shared_ptr<StageHandler> _stageHandler;
    base::Clock& _clock;
    TunnelEngineHooks* _hooks;

    std::vector<Call> _calls;
    std::map<std::string, std::deque<ScriptedReply>> _scripted;
    std::vector<base::Timer> _delayed;
    std::vector<std::unique_ptr<engine::MethodResult>> _unanswered;
    std::string _stage = "disconnected";
    std::optional<int> _bootstrapGrpcPort;
};

}  // namespace lumvale::standin
