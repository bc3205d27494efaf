/*
 * Implements the direct-path controller interface for sessions that use only the cloud path. The
 * real work is forwarding to the local gRPC server: prepare starts it, and the disconnect and
 * fast-stop calls stop it. The remaining calls do nothing, write a log line or answer false at
 * once, so callers can drive this controller like a negotiating one.
 */
#include "app/awg/core/cloud_only_p2p_controller.h"

#include "app/awg/p2p/grpc/local_grpc_server.h"

namespace lumvale {

CloudOnlyP2PController::CloudOnlyP2PController(LocalGrpcServer& server, Callbacks callbacks)
    : _server(server), _callbacks(std::move(callbacks)) {}

void CloudOnlyP2PController::updateSession(const std::string&, const std::optional<NetConfig>&,
                                           const std::optional<Connection>&) {}

base::Future<int> CloudOnlyP2PController::prepare(std::optional<int> requestedPort) {
    // Without negotiation nothing routes the engine's messages: the server's
    // own listeners still see every one.
    return _server.startGrpcServer([](const ChatMessage&) {}, requestedPort);
}

base::Future<bool> CloudOnlyP2PController::start() { return base::Future<bool>::value(false); }

// There is no schedule to cancel, so this only logs; the generation matches the constant 0 of
// negotiationGeneration.
void CloudOnlyP2PController::stopScheduling(const std::string& reason) {
    _callbacks.log("P2P controller state=stopped reason=" + reason + " generation=0");
}

// The notify argument is ignored because there is no direct peer to tell. The server call differs
// from finishDisconnect only in its first argument.
base::Future<void> CloudOnlyP2PController::prepareDisconnect(bool) {
    stopScheduling("userDisconnect");
    return _server.stopGrpcServer(false, true);
}

base::Future<void> CloudOnlyP2PController::finishDisconnect() { return _server.stopGrpcServer(true, true); }

base::Future<void> CloudOnlyP2PController::killIsolate() {
    stopScheduling("stop");
    co_return;
}

base::Future<void> CloudOnlyP2PController::stopGrpcServerFast() { return _server.stopGrpcServer(true, true); }

base::Future<void> CloudOnlyP2PController::pauseForConfigUpdate() { co_return; }

base::Future<bool> CloudOnlyP2PController::scheduleRetryAfterCloudRecovery(bool) {
    return base::Future<bool>::value(false);
}

}  // namespace lumvale
