#pragma once
// The simulated tunnel engine: on start it builds its device (PeerTable) from
// the tunnel configuration text, connects to the application's loopback gRPC
// server as a real client from a thread of its own, reports its capabilities,
// applies "configuration_v2" writes to the device and answers each with a
// "configuration_result". It carries no traffic.
//
// Scriptable from tests: the capability profile (protocol 2 with every
// feature, or protocol 1), the reply to each coming write (acknowledge,
// reject with a code, drop, hold the ack until released, apply without ack),
// peer events (sent at once, or per candidate peer once a write installs it), raw messages of any type and text, handshakes and byte
// counters; it records every message it receives and, when the profile asks,
// connects again after its stream ended.
//
// In data-plane mode (a RealTunnel given) the model stays the truth and the
// WireGuard subset of every configuration it applies also goes to the real
// engine: the start text, each "configuration_v2" write, endpoints included.
// A write the real engine refuses is answered as failed with its errno and
// undone on both sides; the read-back takes handshakes, byte counters and
// endpoints from the real engine. The peer events are the real engine's
// (RealPeerWatch over its get text, read every kWatchInterval while the
// stream is open); scripted peer events are not armed.
//
// Thread rule: every member may be called from any thread; the device is
// guarded by one mutex and stream writes by another. engineStop and the
// destructor block until the client thread has ended (the call is cancelled
// first, so this is short).
#include "standins/tunnel_engine/peer_table.h"
#include "standins/tunnel_engine/polling_thread.h"
#include "standins/tunnel_engine/real_peer_watch.h"
#include "standins/tunnel_engine/real_tunnel.h"
#include "standins/tunnel_engine/tunnel_engine_hooks.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumvale::standin {

struct EngineProfile {
    std::int64_t protocolVersion = 2;
    std::vector<std::string> features = {"peer_events_v2", "dynamic_peer_roaming", "handshake_established",
                                         "p2p_candidate_removal", "atomic_p2p_route_switch"};
    // When set, the engine opens a new stream this long after its stream ended
    // (the server closed it or refused it), until engineStop.
    std::optional<std::chrono::milliseconds> reconnectDelay;
    // The configuration version the engine starts from; a real engine's
    // versions are epoch milliseconds, beyond 32 bits.
    std::int64_t firstConfigVersion = 0;

    // An engine of the first peer-event protocol: no P2P features.
    static EngineProfile protocolOne() { return EngineProfile{1, {}, std::nullopt}; }
};

// One message as the engine read it off its stream.
struct ReceivedMessage {
    std::string type;
    std::string json;
};

struct ScriptedAck {
    enum class Kind {
        acknowledge,      // apply and answer (the default)
        reject,           // answer failure with `errorCode`, apply nothing
        drop,             // neither apply nor answer
        hold,             // apply (or take a resend), answer when releaseHeldAcks is called
        applyWithoutAck,  // apply, never answer
    };
    Kind kind = Kind::acknowledge;
    std::string errorCode;
    std::string errorMessage;
};

// A peer event the engine sends for a candidate peer once a write installed
// it. Unset fields report the candidate as installed; set ones make the event
// misbehave the ways an engine's events can.
struct ScriptedPeerEvent {
    enum class When {
        beforeAck,  // before the installing write is answered
        afterAck,   // right after it is answered
        onRelease,  // when releasePeerEvents is called (the peer answers the handshake)
    };
    enum class KeyForm { hex, base64, none };

    When when = When::onRelease;
    std::optional<std::int64_t> state;     // none: no "state" field
    std::optional<std::string> endpoint;   // reported instead of the candidate's own
    bool roamed = false;                   // the engine reaches the peer at `endpoint` from now on
    KeyForm keyForm = KeyForm::hex;
    std::optional<std::string> publicKeyHex;  // another peer's key
    std::optional<std::string> sessionId;     // another engine session
    std::optional<std::int64_t> sequence;     // stale or repeated; none: the engine's next
    std::int64_t handshakeGeneration = 1;
    std::string role = "initiator";
};

class EngineStandin final : public TunnelEngineHooks {
public:
    static constexpr std::chrono::milliseconds kWatchInterval{100};

    explicit EngineStandin(EngineProfile profile = {}, RealTunnel* realTunnel = nullptr);
    ~EngineStandin() override;

    void engineStart(const std::string& configText, std::int32_t grpcPort) override;
    void engineStop() override;
    std::string runtimeConfigurationText() const override;
    std::int32_t runtimeListenPort() const override;

    // The replies to the next writes, in order; later writes are acknowledged.
    void scriptReplies(std::vector<ScriptedAck> replies);
    void releaseHeldAcks();
    // A "callback" message carrying `event` (a JSON object of a peer event).
    void sendPeerEvent(const nlohmann::ordered_json& event);
    // A message exactly as given: no envelope is added to `json`.
    void sendRaw(const std::string& type, const std::string& json);
    // The events for the candidate peer installed at `endpoint` (UAPI form).
    void scriptPeerEvents(const std::string& endpoint, std::vector<ScriptedPeerEvent> events);
    // Sends the onRelease events of every candidate installed so far, once.
    void releasePeerEvents();
    // The engine session its peer events carry.
    std::string sessionId() const;
    // Peer events written to the stream since the start.
    std::size_t peerEventsSent() const;
    // Their bodies (JSON objects), in the order written.
    std::vector<std::string> sentPeerEvents() const;
    void setHandshake(const std::string& publicKeyHex, std::int64_t seconds, std::int64_t nanoseconds);
    void addTraffic(const std::string& publicKeyHex, std::int64_t rxBytes, std::int64_t txBytes);

    std::int64_t configVersion() const;
    // The model's "[Interface]" entries of the start text other than the key
    // and port (Address, DNS, MTU, the obfuscation keys, ...), as written.
    std::vector<std::pair<std::string, std::string>> interfaceEntries() const;
    // Why the real engine could not start (data-plane mode), or "".
    std::string dataPlaneError() const;
    // "configuration_v2" messages received since the start, resends included.
    std::size_t configurationRequestCount() const;
    bool isStreamOpen() const;
    // Streams opened since the start (reconnects included).
    std::size_t streamCount() const;
    // Every message received since the start, in order, over all streams.
    std::vector<ReceivedMessage> receivedMessages() const;

    class Connection;

private:
    void run(std::shared_ptr<Connection> connection, std::int32_t grpcPort);
    // Opens one stream and reads it until it ends.
    void serveStream(Connection& connection);
    void handleConfiguration(Connection& connection, const std::string& json);
    nlohmann::ordered_json result(std::int64_t version, bool success, const std::string& code,
                                  const std::string& message) const;
    // Writes the model's change to the real engine (none without one); on a
    // refusal puts both back to `previous`. Answers the engine's errno.
    int applyToRealTunnel(const PeerTable& previous, const std::string& setText);
    void send(Connection& connection, std::int64_t id, const std::string& type, const std::string& text);
    // Under _mutex: arms the scripts of candidates the last write installed;
    // answers the bodies of the events to send before and after its ack.
    void armPeerEvents(std::vector<std::string>& beforeAck, std::vector<std::string>& afterAck);
    std::string peerEventBody(const std::string& endpoint, const std::string& publicKeyHex, const ScriptedPeerEvent& event);
    // On the watch's thread: sends the real engine's new peer events.
    void reportRealPeerEvents();
    // Under _mutex.
    std::string realPeerEventBody(const RealPeerEvent& event);

    const EngineProfile _profile;
    mutable std::mutex _mutex;
    PeerTable _table;
    std::int64_t _configVersion = 0;
    std::int64_t _lastAppliedId = 0;
    std::size_t _requestCount = 0;
    std::size_t _streamCount = 0;
    std::vector<ReceivedMessage> _received;
    std::string _sessionId;
    std::deque<ScriptedAck> _script;
    std::vector<std::pair<std::int64_t, std::string>> _heldAcks;  // id, result body
    std::map<std::string, std::vector<ScriptedPeerEvent>> _peerEventScripts;  // by endpoint, not yet installed
    struct ArmedPeerEvent {
        std::string endpoint;
        std::string publicKeyHex;
        ScriptedPeerEvent event;
    };
    std::vector<ArmedPeerEvent> _releasable;  // onRelease events of installed candidates
    std::int64_t _peerEventSequence = 0;
    std::vector<std::string> _sentPeerEvents;
    std::shared_ptr<Connection> _connection;
    std::thread _thread;
    RealTunnel* const _real;
    std::string _dataPlaneError;
    RealPeerWatch _watch;
    std::unique_ptr<PollingThread> _watchThread;
};

}  // namespace lumvale::standin
