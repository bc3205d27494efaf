#pragma once
// Recording, scriptable stand-ins of the direct-path controller and the cloud
// liveness watch. Every call is recorded by name ("stopScheduling:<reason>");
// a test scripts the port, the start's answer and the disconnect preparation.
#include "app/awg/p2p/p2p_controller.h"

#include <string>
#include <vector>

namespace test {

class FakeP2PController final : public lumvale::P2PController {
public:
    static base::Future<void> completed() { co_return; }

    struct Record {
        std::vector<std::string> calls;
        int port = 51150;
        // Answers the preparation instead of `port` when set (a real gRPC server's start).
        std::function<base::Future<int>()> prepareAnswer;
        bool startAnswer = false;
        // Answers the start instead of `startAnswer` when set; an unfinished future stands for a start in progress.
        std::function<base::Future<bool>()> startHold;
        // The port each preparation asked for (none: any).
        std::vector<std::optional<int>> requestedPorts;
        // What the controller answers about the round that sends commands.
        bool commandsCurrent = true;
        bool candidateRemoval = true;
        int generation = 1;
        bool retryAfterRecoveryAnswer = false;
        // What a resume after a network return answers.
        bool resumeAnswer = true;
        lumvale::P2PControllerState state = lumvale::P2PControllerState::relay;
        // Runs as the pause before a configuration change; an unfinished future stands for a hang.
        std::function<base::Future<void>()> pauseAnswer = [] { return completed(); };
        // Runs as the disconnect preparation; an unfinished future stands for a hang.
        std::function<base::Future<void>()> prepareDisconnectAnswer = [] { return completed(); };
        // What the runtime gave the controller to report with: a test raises the P2P side's events here.
        lumvale::P2PController::Callbacks callbacks;
        // A real controller that every call goes on to once recorded (and that
        // answers instead of the scripted values), except the preparation: a
        // real start of the gRPC server probes its health on the fake clock,
        // so a test prepares the real controller in real time beforehand.
        lumvale::P2PController* real = nullptr;
    };

    explicit FakeP2PController(Record& record) : _record(record) {}

    void updateSession(const std::string& mode, const std::optional<lumvale::NetConfig>& config,
                       const std::optional<lumvale::Connection>& connection) override {
        _record.calls.push_back("updateSession:" + mode);
        if (_record.real) _record.real->updateSession(mode, config, connection);
    }
    base::Future<int> prepare(std::optional<int> requestedPort = std::nullopt) override {
        _record.calls.push_back("prepare");
        _record.requestedPorts.push_back(requestedPort);
        if (_record.prepareAnswer) return _record.prepareAnswer();
        return base::Future<int>::value(_record.port);
    }
    base::Future<bool> start() override {
        _record.calls.push_back("start");
        if (_record.real) return _record.real->start();
        if (_record.startHold) return _record.startHold();
        return base::Future<bool>::value(_record.startAnswer);
    }
    void stopScheduling(const std::string& reason) override {
        _record.calls.push_back("stopScheduling:" + reason);
        if (_record.real) _record.real->stopScheduling(reason);
    }
    base::Future<void> prepareDisconnect(bool notifyPeer) override {
        _record.calls.push_back(std::string("prepareDisconnect:") + (notifyPeer ? "notify" : "quiet"));
        if (_record.real) return _record.real->prepareDisconnect(notifyPeer);
        return _record.prepareDisconnectAnswer();
    }
    base::Future<void> finishDisconnect() override {
        return recorded("finishDisconnect", [this] { return _record.real->finishDisconnect(); });
    }
    base::Future<void> killIsolate() override {
        return recorded("killIsolate", [this] { return _record.real->killIsolate(); });
    }
    base::Future<void> stopGrpcServerFast() override {
        return recorded("stopGrpcServerFast", [this] { return _record.real->stopGrpcServerFast(); });
    }
    void beginDiagnosticSession(const std::string& hash) override {
        _record.calls.push_back("beginDiagnosticSession:" + hash);
        if (_record.real) _record.real->beginDiagnosticSession(hash);
    }
    void setCloudDataPlaneReady(bool ready) override {
        _record.calls.push_back(std::string("setCloudDataPlaneReady:") + (ready ? "true" : "false"));
        if (_record.real) _record.real->setCloudDataPlaneReady(ready);
    }
    base::Future<void> pauseForConfigUpdate() override {
        _record.calls.push_back("pauseForConfigUpdate");
        if (_record.real) return _record.real->pauseForConfigUpdate();
        return _record.pauseAnswer();
    }
    base::Future<bool> scheduleRetryAfterCloudRecovery(bool immediate) override {
        _record.calls.push_back(std::string("scheduleRetryAfterCloudRecovery:") + (immediate ? "immediate" : "later"));
        if (_record.real) return _record.real->scheduleRetryAfterCloudRecovery(immediate);
        return base::Future<bool>::value(_record.retryAfterRecoveryAnswer);
    }
    lumvale::P2PControllerState state() const override { return _record.real ? _record.real->state() : _record.state; }
    void hintRetry(const std::string& reason, bool immediate) override {
        _record.calls.push_back("hintRetry:" + reason + (immediate ? ":immediate" : ":later"));
        if (_record.real) _record.real->hintRetry(reason, immediate);
    }

    bool resumeActiveAfterNetworkValidation() override {
        _record.calls.push_back("resumeActiveAfterNetworkValidation");
        if (_record.real) return _record.real->resumeActiveAfterNetworkValidation();
        if (_record.resumeAnswer) _record.state = lumvale::P2PControllerState::p2pActive;
        return _record.resumeAnswer;
    }

    bool isConfigCommandCurrent(const lumvale::P2PConfigCommand& command) const override {
        return _record.real ? _record.real->isConfigCommandCurrent(command) : _record.commandsCurrent;
    }
    bool supportsCandidateRemoval() const override {
        return _record.real ? _record.real->supportsCandidateRemoval() : _record.candidateRemoval;
    }
    int negotiationGeneration() const override {
        return _record.real ? _record.real->negotiationGeneration() : _record.generation;
    }
    void adoptActivePeer(const lumvale::Peers& peer) override {
        _record.calls.push_back("adoptActivePeer:" + peer.endPoint.value_or(""));
        if (_record.real) _record.real->adoptActivePeer(peer);
    }

private:
    base::Future<void> recorded(const std::string& call, const std::function<base::Future<void>()>& onReal) {
        _record.calls.push_back(call);
        return _record.real ? onReal() : completed();
    }

    Record& _record;
};

// Records each call; hands it on to the watch `real` names when it names one.
class FakeCloudLivenessController final : public lumvale::CloudLivenessController {
public:
    explicit FakeCloudLivenessController(std::vector<std::string>& calls,
                                         std::function<lumvale::CloudLivenessController*()> real = {})
        : _calls(calls), _real(std::move(real)) {}
    void startSession() override {
        _calls.push_back("startSession");
        if (auto* watch = real()) watch->startSession();
    }
    void stop() override {
        _calls.push_back("stop");
        if (auto* watch = real()) watch->stop();
    }
    base::Future<void> handleFailure(lumvale::CloudPeerFailureEvent event) override {
        _calls.push_back("handleFailure");
        if (auto* watch = real()) return watch->handleFailure(std::move(event));
        return FakeP2PController::completed();
    }
    base::Future<void> handleNetworkHint() override {
        _calls.push_back("handleNetworkHint");
        if (auto* watch = real()) return watch->handleNetworkHint();
        return FakeP2PController::completed();
    }
    void recordCloudHandshake(base::Clock::WallTime time) override {
        _calls.push_back("recordCloudHandshake");
        if (auto* watch = real()) watch->recordCloudHandshake(time);
    }

private:
    lumvale::CloudLivenessController* real() const { return _real ? _real() : nullptr; }

    std::vector<std::string>& _calls;
    std::function<lumvale::CloudLivenessController*()> _real;
};

}  // namespace test
