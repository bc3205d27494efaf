#pragma once
// One bounded attempt to move a running tunnel from the cloud relay to a
// direct path to the peer: the round opens the control transport to the
// peer's agent, learns both sides' addresses, tries the candidate paths in
// order (install without routes, wait for handshake evidence, settle with the
// peer, promote the routes) and rolls the engine back to the cloud-only
// routing when a candidate fails or the round is stopped. Every round ends
// within its deadline, writes one outcome line and closes its transport.
//
// Thread rule: the UI thread's loop. Hold it in a shared_ptr: a running round
// keeps itself alive until its clean-up has run, so its owner may cancel and
// drop it while a wait is pending. The callbacks, the worker threads and the
// clock of its options must outlive the run. Not guaranteed: that a command
// whose wait a stop ended has finished when the result comes (the executor
// goes on with it; the rollback a stopped round sends is such a command).
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/p2p_candidate.h"
#include "app/awg/p2p/p2p_config_command.h"
#include "app/awg/p2p/p2p_local_network_collection.h"
#include "app/awg/p2p/p2p_tcp_transport.h"
#include "app/awg/p2p/p2p_worker_threads.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

struct P2PRoundOptions {
    std::string sessionId;  // the connection's id, or "target:" and the target
    int generation = 0;
    std::int64_t configVersion = 0;  // the tunnel runtime's configuration version at the start
    NetConfig config;       // deep copy: the cloud peer and the interface
    Connection connection;  // deep copy: its target is the peer's address
    int wireGuardPort = 0;  // the engine's listen port
    std::function<base::Future<P2PConfigCommandResult>(P2PConfigCommand)> handleConfigCommand;
    // The round's log sink: every line of the round and of its transport.
    std::function<void(const std::string&)> log;
    // True once the control transport is up, false when the round ends.
    std::function<void(bool)> controlChannelChanged;
    // Copied into promotion commands; false in this client.
    bool dataPlaneValidation = false;
    // The engine's capabilities now; read for each command.
    std::function<AwgPeerEventCapabilities()> capabilities;
    // Which local IPv6 address routes to a destination; empty when the
    // platform has no native resolver.
    std::function<base::Future<std::optional<std::string>>(std::string destination)> resolveIpv6Source;
    // What the round's control transport runs on: the worker's collector of
    // the local network facts (which carries the mapping exchange), the
    // worker threads and the clock of every limit.
    std::shared_ptr<const P2PLocalNetworkCollection> collector;
    P2PWorkerThreads* threads = nullptr;
    base::Clock* clock = nullptr;
};

// How a round ended; immutable.
struct P2PRoundResult {
    bool success = false;
    bool needsRecovery = false;  // the engine may still hold the round's changes
    std::optional<std::string> serverWireGuardPublicKey;
    std::optional<std::string> endpoint;  // the endpoint last sent in commands
    std::optional<std::string> engineSessionId;
    std::optional<std::int64_t> lastSequence;
    std::optional<std::string> serverPublicIP;
    std::string reason;

    friend bool operator==(const P2PRoundResult&, const P2PRoundResult&) = default;
};

// Thrown inside a round to end it with `reason`.
class RoundStopped : public std::runtime_error {
public:
    explicit RoundStopped(const std::string& reason) : std::runtime_error(reason) {}
    std::string reason() const { return what(); }
};

class P2PRound : public std::enable_shared_from_this<P2PRound> {
public:
    static constexpr base::Duration kDeadline{90000};
    static constexpr base::Duration kHandshakeWindow{10000};
    static constexpr base::Duration kCloseLimit{1000};

    // Sets the initial state and creates the transport; starts nothing.
    static std::shared_ptr<P2PRound> create(P2PRoundOptions options);
    P2PRound(const P2PRound&) = delete;
    P2PRound& operator=(const P2PRound&) = delete;

    // Starts the round on the first call; every call answers the same result.
    // Fails only when the clean-up itself failed (the log sink or the control
    // channel callback threw).
    base::Future<P2PRoundResult> run();
    void cancel() { _stop("cancelled"); }
    // Offers an engine peer event as handshake evidence.
    void onPeerEvent(const PeerStateMessage& event);

    const std::string& stage() const { return _stage; }
    bool finished() const { return _finished; }

private:
    explicit P2PRound(P2PRoundOptions options);

    // How the round ends, before its result is made.
    struct Ending {
        bool success = false;
        std::string reason;
    };

    base::Future<P2PRoundResult> _run();
    base::Future<Ending> _negotiate();
    // Tries one candidate: an ending ends the round, none goes on with the next.
    base::Future<std::optional<Ending>> _tryCandidate(P2PCandidate candidate, std::size_t index, std::size_t count);
    // Rolls the failed candidate back: an unconfirmed rollback ends the round.
    base::Future<std::optional<Ending>> _afterRollback();
    base::Future<P2PRoundResult> _finish(Ending ending);
    std::string _endingReason(std::exception_ptr error) const;

    void _stop(const std::string& reason);
    bool _stopped() const { return _stopSignal.isCompleted(); }
    void _checkRunning() const;
    base::Future<void> _await(base::Future<void> operation);
    template <class T>
    base::Future<T> _await(base::Future<T> operation);
    base::Future<base::Json> _request(base::Json message);
    base::Future<P2PConfigCommandResult> _write(P2PConfigOperation operation);
    base::Future<P2PConfigCommandResult> _execute(P2PConfigOperation operation);
    base::Future<bool> _rollback();
    base::Future<bool> _rollbackOnce();
    void _latchEvidence(const PeerStateMessage& event);
    void _ignore(const std::string& reason);
    void _startHandshakeWindow();

    P2PRoundResult _result(const Ending& ending) const;
    void _log(const std::string& line) const;
    std::string _candidateHash() const;

    static bool _validEndpoint(std::optional<std::string_view> endpoint);
    static bool _validIp(std::string_view text);

    const P2PRoundOptions _options;
    const std::optional<std::string> _cloudKey;  // the cloud peer's key, normalised
    std::shared_ptr<P2PTcpTransport> _transport;
    base::Future<P2PRoundResult> _runOperation;

    base::Completer<std::string> _stopSignal;
    base::Timer _deadlineTimer;
    base::Timer _handshakeTimer;
    base::Completer<void> _handshakeSignal;
    base::Future<bool> _rollbackOperation;  // the current candidate's, shared

    bool _finished = false;
    std::int64_t _configVersion = 0;
    int _commandCounter = 0;
    bool _configDirty = false;
    bool _acceptEvidence = false;
    bool _installPending = false;
    bool _localSuccess = false;
    bool _rollbackAttempted = false;
    bool _promoting = false;
    bool _laterCandidate = false;
    bool _candidateEpochConfirmed = true;
    std::optional<PeerStateMessage> _bufferedEvidence;
    std::set<std::string> _retiredEndpoints;
    std::optional<std::string> _candidateEndpoint;
    std::optional<std::string> _evidenceEndpoint;
    std::optional<std::string> _commandEndpoint;
    std::string _stage = "connect";
    std::string _failureReason;
    std::optional<std::string> _serverWireGuardPublicKey;
    std::optional<std::string> _serverPublicIP;
    std::optional<std::string> _engineSessionId;
    std::optional<std::int64_t> _lastSequence;
    std::optional<std::int64_t> _lastHandshakeGeneration;
};

}  // namespace lumvale
