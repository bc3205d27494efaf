/*
 * Acts as a tunnel engine that dials the client's gRPC chat server on loopback, announces its
 * capabilities and answers configuration requests. One thread opens and reads the streams;
 * requests are checked against the profile, the queued script and the current version, then
 * applied to a peer table and, when one is given, to a real tunnel. Peer events come from scripts,
 * or from a polling thread that watches the real tunnel. _mutex guards the engine's state, while
 * each connection has its own lock for its stream.
 */
#include "standins/tunnel_engine/engine_standin.h"

#include "chat.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QByteArray>

#include <cstdlib>
#include <random>

namespace lumvale::standin {
namespace {

using Json = nlohmann::ordered_json;

const std::set<std::string> kScopes = {"full", "peerPolicy", "p2pCandidate", "p2pCandidateRemoval", "p2pRouteSwitch"};

bool hasAll(const EngineProfile& profile, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (std::find(profile.features.begin(), profile.features.end(), name) == profile.features.end()) return false;
    }
    return true;
}

// Whether this engine takes writes of `scope` (the peer-event protocol 2 with
// its three base features is needed for every P2P scope).
bool supportsScope(const EngineProfile& profile, const std::string& scope) {
    if (scope == "full" || scope == "peerPolicy") return true;
    // Protocol version 1 fails this even when it lists every feature, and so does version 2 with
    // one of the three missing.
    const bool v2 = profile.protocolVersion >= 2 &&
                    hasAll(profile, {"peer_events_v2", "dynamic_peer_roaming", "handshake_established"});
    if (scope == "p2pCandidate") return v2;
    if (scope == "p2pCandidateRemoval") return v2 && hasAll(profile, {"p2p_candidate_removal"});
    if (scope == "p2pRouteSwitch") return v2 && hasAll(profile, {"atomic_p2p_route_switch"});
    return false;
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

TunnelInterfaceSettings interfaceSettings(const PeerTable& table) {
    TunnelInterfaceSettings settings;
    for (const auto& [key, value] : table.interfaceEntries()) {
        if (key == "Address") settings.addresses = commaList(value);
        if (key == "DNS") settings.dnsServers = commaList(value);
        // Text that is not a number gives 0. A key that appears twice keeps its last value.
        if (key == "MTU") settings.mtu = std::atoi(value.c_str());
    }
    return settings;
}

std::vector<std::string> allowedIps(const PeerTable& table) {
    std::vector<std::string> routes;
    for (const EnginePeer& peer : table.peers()) routes.insert(routes.end(), peer.allowedIps.begin(), peer.allowedIps.end());
    return routes;
}

// The value of `key` in the get text's section of `publicKeyHex`.
std::optional<std::string> peerValue(const std::string& getText, const std::string& publicKeyHex, const std::string& key) {
    const auto section = getText.find("public_key=" + publicKeyHex + "\n");
    if (section == std::string::npos) return std::nullopt;
    // Where the next peer's section begins. A key found beyond it belongs to another peer and
    // counts as missing here.
    const auto next = getText.find("public_key=", section + 1);
    const auto at = getText.find("\n" + key + "=", section);
    if (at == std::string::npos || (next != std::string::npos && at > next)) return std::nullopt;
    // Skips the line break, the key and "=". For "rx_bytes" found at 100, the value begins at 100
    // + 8 + 2 = 110. The leading line break in the search keeps a key from matching the tail of a
    // longer one.
    const auto begin = at + key.size() + 2;
    return getText.substr(begin, getText.find('\n', begin) - begin);
}

std::string newSessionId() {
    std::random_device random;
    // Drawn anew at each start, so acknowledgements and events of one run can be told from those
    // of another.
    return "engine-" + std::to_string(random()) + std::to_string(random());
}

}  // namespace

// One run's link to the client, shared by the engine and its thread. Where both locks are held,
// _mutex is taken before writeMutex; taking them the other way round could deadlock with
// engineStop or isStreamOpen.
class EngineStandin::Connection {
public:
    std::unique_ptr<chat::ChatService::Stub> stub;  // the client thread's only
    std::mutex writeMutex;                           // guards the members below
    std::unique_ptr<grpc::ClientContext> context;    // of the current stream
    grpc::ClientReaderWriter<chat::ChatMessage, chat::ChatMessage>* stream = nullptr;  // while open
    bool stopped = false;
    std::condition_variable wake;  // ends the wait before a reconnect

    void stop() {
        std::lock_guard lock(writeMutex);
        stopped = true;
        // Cancelling makes a blocked Read return false, which lets the thread leave its loop. The
        // flag covers the moments without an open stream: the wait before a reconnect and the
        // start of the next stream.
        if (context) context->TryCancel();
        wake.notify_all();
    }
};

EngineStandin::EngineStandin(EngineProfile profile, RealTunnel* realTunnel)
    : _profile(std::move(profile)), _real(realTunnel) {}

EngineStandin::~EngineStandin() { engineStop(); }

void EngineStandin::engineStart(const std::string& configText, std::int32_t grpcPort) {
    // Ends an earlier run before the lock is taken, since engineStop locks _mutex itself and joins
    // threads that need it.
    engineStop();
    std::lock_guard lock(_mutex);
    try {
        _table = PeerTable::fromConfigText(configText);
    } catch (const PeerTableError&) {
        _table = PeerTable();  // the plug-in refuses such text before it gets here
    }
    // Version, counters and logs of requests start afresh. Queued replies and scripted peer events
    // are not cleared, so what was scripted before the start applies to this run.
    _configVersion = _profile.firstConfigVersion;
    _lastAppliedId = 0;
    _requestCount = 0;
    _streamCount = 0;
    _received.clear();
    _heldAcks.clear();
    _sessionId = newSessionId();
    _dataPlaneError.clear();
    if (_real) {
        try {
            _real->start(wireGuardSubset(_table.setText()), interfaceSettings(_table));
            _real->route(allowedIps(_table));
            _watch = RealPeerWatch();
            // The polling thread's first turn has to wait for _mutex, which is held until this
            // method ends, so it finds _connection already set.
            _watchThread = std::make_unique<PollingThread>(kWatchInterval, [this] { reportRealPeerEvents(); });
        } catch (const std::exception& e) {
            // A failed real tunnel does not stop the start: the engine still connects, and from
            // then on the peer table alone answers. dataPlaneError() reports the reason.
            _dataPlaneError = e.what();
        }
    }
    _connection = std::make_shared<Connection>();
    // The thread holds its own share of the connection, so engineStop can drop _connection while
    // the thread is still using it.
    _thread = std::thread([this, connection = _connection, grpcPort] { run(connection, grpcPort); });
}

// Signals under the lock but joins outside it, because both threads take _mutex in their work and
// a join while holding it could wait forever. The real tunnel is stopped last, after the
// connection thread has ended. With no run in progress there is nothing to join.
void EngineStandin::engineStop() {
    std::thread thread;
    std::unique_ptr<PollingThread> watch;
    {
        std::lock_guard lock(_mutex);
        if (_connection) _connection->stop();
        _connection.reset();
        thread = std::move(_thread);
        watch = std::move(_watchThread);
    }
    watch.reset();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(_mutex);
    if (_real) _real->stop();
}

std::string EngineStandin::runtimeConfigurationText() const {
    std::lock_guard lock(_mutex);
    if (!_real || !_dataPlaneError.empty()) return _table.getText();
    // The live figures go into a copy, so the engine's own table keeps its values. Each key looked
    // up in the copy exists there, as it comes from the same table.
    PeerTable shown = _table;
    const std::string real = _real->getText();
    for (const EnginePeer& peer : _table.peers()) {
        EnginePeer* target = shown.find(peer.publicKeyHex);
        // A value the real tunnel does not list counts as 0, whereas a missing endpoint, below,
        // leaves the table's endpoint in place.
        const auto number = [&](const char* key) { return std::atoll(peerValue(real, peer.publicKeyHex, key).value_or("0").c_str()); };
        target->lastHandshakeSec = number("last_handshake_time_sec");
        target->lastHandshakeNsec = number("last_handshake_time_nsec");
        target->rxBytes = number("rx_bytes");
        target->txBytes = number("tx_bytes");
        if (auto endpoint = peerValue(real, peer.publicKeyHex, "endpoint")) target->endpoint = *endpoint;
    }
    return shown.getText();
}

std::vector<std::pair<std::string, std::string>> EngineStandin::interfaceEntries() const {
    std::lock_guard lock(_mutex);
    return _table.interfaceEntries();
}

std::int32_t EngineStandin::runtimeListenPort() const {
    std::lock_guard lock(_mutex);
    return _table.listenPort();
}

void EngineStandin::scriptReplies(std::vector<ScriptedAck> replies) {
    std::lock_guard lock(_mutex);
    // Appended to what is still queued; each well-formed configuration request takes one entry
    // from the front.
    _script.insert(_script.end(), replies.begin(), replies.end());
}

void EngineStandin::releaseHeldAcks() {
    std::shared_ptr<Connection> connection;
    std::vector<std::pair<std::int64_t, std::string>> held;
    {
        std::lock_guard lock(_mutex);
        connection = _connection;
        // Taken out under the lock and sent after it is released. Without a connection the held
        // acknowledgements are discarded, not kept for a later run.
        held.swap(_heldAcks);
    }
    if (!connection) return;
    for (const auto& [id, body] : held) send(*connection, id, "configuration_result", body);
}

void EngineStandin::sendPeerEvent(const nlohmann::ordered_json& event) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(_mutex);
        connection = _connection;
    }
    if (connection) send(*connection, 0, "callback", event.dump());
}

void EngineStandin::sendRaw(const std::string& type, const std::string& json) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(_mutex);
        connection = _connection;
    }
    if (!connection) return;
    // Writes the text as it is, without the envelope that send() adds, so malformed messages can
    // be produced. It is not recorded among the sent peer events, even with type "callback".
    chat::ChatMessage message;
    message.set_type(type);
    message.set_json(json);
    std::lock_guard writeLock(connection->writeMutex);
    if (connection->stream != nullptr) connection->stream->Write(message);
}

void EngineStandin::setHandshake(const std::string& publicKeyHex, std::int64_t seconds, std::int64_t nanoseconds) {
    std::lock_guard lock(_mutex);
    if (EnginePeer* peer = _table.find(publicKeyHex)) {
        peer->lastHandshakeSec = seconds;
        peer->lastHandshakeNsec = nanoseconds;
    }
}

void EngineStandin::addTraffic(const std::string& publicKeyHex, std::int64_t rxBytes, std::int64_t txBytes) {
    std::lock_guard lock(_mutex);
    if (EnginePeer* peer = _table.find(publicKeyHex)) {
        peer->rxBytes += rxBytes;
        peer->txBytes += txBytes;
    }
}

std::string EngineStandin::dataPlaneError() const {
    std::lock_guard lock(_mutex);
    return _dataPlaneError;
}

std::int64_t EngineStandin::configVersion() const {
    std::lock_guard lock(_mutex);
    return _configVersion;
}

std::size_t EngineStandin::configurationRequestCount() const {
    std::lock_guard lock(_mutex);
    return _requestCount;
}

bool EngineStandin::isStreamOpen() const {
    std::lock_guard lock(_mutex);
    if (!_connection) return false;
    std::lock_guard writeLock(_connection->writeMutex);
    return _connection->stream != nullptr;
}

std::size_t EngineStandin::streamCount() const {
    std::lock_guard lock(_mutex);
    return _streamCount;
}

std::vector<ReceivedMessage> EngineStandin::receivedMessages() const {
    std::lock_guard lock(_mutex);
    return _received;
}

void EngineStandin::run(std::shared_ptr<Connection> connection, std::int32_t grpcPort) {
    grpc::ChannelArguments arguments;
    // Loopback never goes through a proxy from the environment.
    arguments.SetInt(GRPC_ARG_ENABLE_HTTP_PROXY, 0);
    connection->stub = chat::ChatService::NewStub(grpc::CreateCustomChannel(
        "127.0.0.1:" + std::to_string(grpcPort), grpc::InsecureChannelCredentials(), arguments));
    while (true) {
        serveStream(*connection);
        // Without a reconnect delay the engine serves a single stream and the thread ends.
        if (!_profile.reconnectDelay) return;
        std::unique_lock lock(connection->writeMutex);
        // True means stopped, and the thread ends. False means the delay passed, and the loop
        // opens the next stream.
        if (connection->wake.wait_for(lock, *_profile.reconnectDelay, [&] { return connection->stopped; })) return;
    }
}

void EngineStandin::serveStream(Connection& connection) {
    grpc::ClientContext* context = nullptr;
    {
        std::lock_guard writeLock(connection.writeMutex);
        if (connection.stopped) return;
        // A gRPC client context serves one call only, so each stream gets a new one. It is created
        // under the lock, together with the check of `stopped`, so that stop() either prevents the
        // stream or finds a context to cancel.
        connection.context = std::make_unique<grpc::ClientContext>();
        context = connection.context.get();
    }
    auto stream = connection.stub->Chat(context);
    {
        std::lock_guard writeLock(connection.writeMutex);
        // From here other threads can write to the stream; before this, their messages are
        // dropped.
        connection.stream = stream.get();
    }
    {
        std::lock_guard lock(_mutex);
        ++_streamCount;
    }
    Json capabilities = Json::object();
    capabilities["protocolVersion"] = _profile.protocolVersion;
    capabilities["features"] = _profile.features;
    send(connection, 0, "capabilities", capabilities.dump());

    chat::ChatMessage incoming;
    // Reads without holding a lock. gRPC allows one reader and one writer at the same time, and
    // writeMutex keeps the writers to one.
    while (stream->Read(&incoming)) {
        {
            std::lock_guard lock(_mutex);
            _received.push_back(ReceivedMessage{incoming.type(), incoming.json()});
        }
        if (incoming.type() == "configuration_v2") {
            handleConfiguration(connection, incoming.json());
        } else if (incoming.type() == "stop_server") {
            // Ends this stream only; run() still reconnects if the profile sets a delay.
            context->TryCancel();
            break;
        }
    }
    {
        std::lock_guard writeLock(connection.writeMutex);
        // Cleared under the lock while `stream` still exists, so no other thread can write through
        // a pointer to a destroyed stream.
        connection.stream = nullptr;
    }
    stream->Finish();
}

// Reads the current version and session, so the caller must hold _mutex. With the engine at
// version 5, a refused request for 7 reports 7 and a current version of 5; an accepted one reports
// 7 for both, provided _configVersion was updated first.
Json EngineStandin::result(std::int64_t version, bool success, const std::string& code,
                           const std::string& message) const {
    Json body = Json::object();
    body["configVersion"] = version;
    body["currentConfigVersion"] = _configVersion;
    body["success"] = success;
    body["sessionId"] = _sessionId;
    body["errorCode"] = code;
    body["errorMessage"] = message;
    return body;
}

// Decides on one request under _mutex and sends only after releasing it. The request is JSON
// within JSON: the envelope's "text" is itself a document to parse. Parsing is set not to throw,
// so unreadable input yields a value that is no object and ends as a malformed request.
void EngineStandin::handleConfiguration(Connection& connection, const std::string& json) {
    const Json envelope = Json::parse(json, nullptr, false);
    std::int64_t id = 0;
    std::string answer;
    bool answered = true;
    std::vector<std::string> beforeAck;
    std::vector<std::string> afterAck;
    {
        std::lock_guard lock(_mutex);
        ++_requestCount;
        const Json* text = envelope.is_object() && envelope.contains("text") ? &envelope["text"] : nullptr;
        const Json body = text && text->is_string() ? Json::parse(text->get<std::string>(), nullptr, false) : Json();
        if (envelope.is_object() && envelope.contains("id") && envelope["id"].is_number_integer()) {
            id = envelope["id"].get<std::int64_t>();
        }
        // An id of 0 counts as malformed; the engine's own unrequested messages carry that id. A
        // malformed request uses up no scripted reply, since the script is read further down.
        const bool wellFormed = body.is_object() && body.contains("configVersion") &&
                                body["configVersion"].is_number_integer() && body.contains("scope") &&
                                body["scope"].is_string() && body.contains("uapiConfig") &&
                                body["uapiConfig"].is_string() && id != 0;
        if (!wellFormed) {
            const std::int64_t version = body.is_object() && body.contains("configVersion") &&
                                                 body["configVersion"].is_number_integer()
                                             ? body["configVersion"].get<std::int64_t>()
                                             : 0;
            answer = result(version, false, "INVALID_REQUEST", "Malformed configuration request.").dump();
        } else {
            const std::int64_t version = body["configVersion"].get<std::int64_t>();
            const std::string scope = body["scope"].get<std::string>();
            // Kept so that the table can be put back if the real tunnel refuses what the table has
            // accepted.
            const PeerTable previous = _table;
            ScriptedAck reply;
            if (!_script.empty()) {
                reply = _script.front();
                _script.pop_front();
            }
            // The request is counted and its script entry used, but nothing is applied or
            // answered.
            if (reply.kind == ScriptedAck::Kind::drop) return;
            if (reply.kind == ScriptedAck::Kind::reject) {
                answer = result(version, false, reply.errorCode, reply.errorMessage).dump();
            } else if (!kScopes.contains(scope) || !supportsScope(_profile, scope)) {
                answer = result(version, false, "INVALID_UPDATE_SCOPE", "Unsupported scope " + scope + ".").dump();
            } else if (id == _lastAppliedId && version == _configVersion) {
                // Tested before the staleness check, which would otherwise refuse it. After id 9
                // with version 4 is applied, the same pair succeeds again without being applied
                // twice, while id 10 with version 4 is stale.
                answer = result(version, true, "", "").dump();  // a resend of what was applied
                if (reply.kind == ScriptedAck::Kind::hold) {
                    _heldAcks.emplace_back(id, answer);
                    return;
                }
            } else if (version <= _configVersion) {
                answer = result(version, false, "STALE_CONFIG_VERSION", "Configuration version is not newer.").dump();
            } else if (auto error = _table.applySet(body["uapiConfig"].get<std::string>())) {
                answer = result(version, false, "INVALID_CONFIG", *error).dump();
            } else if (const int realErrno = applyToRealTunnel(previous, body["uapiConfig"].get<std::string>());
                       realErrno != 0) {
                answer = result(version, false, "INVALID_CONFIG", "errno=" + std::to_string(realErrno)).dump();
            } else {
                // Set before result() is called, which reports the current version.
                _configVersion = version;
                _lastAppliedId = id;
                answer = result(version, true, "", "").dump();
                // With a real tunnel, peer events come from watching it instead of from the
                // scripts.
                if (!_real) armPeerEvents(beforeAck, afterAck);
                // The version and id are already recorded, so when the client sends the same
                // request again it is answered as a resend.
                if (reply.kind == ScriptedAck::Kind::applyWithoutAck) answered = false;
                if (reply.kind == ScriptedAck::Kind::hold) {
                    _heldAcks.emplace_back(id, answer);
                    answered = false;
                }
            }
        }
    }
    // Sent outside the lock, as send() takes _mutex for callbacks. Events due after the
    // acknowledgement go out now even when that acknowledgement is held or left out.
    for (const std::string& event : beforeAck) send(connection, 0, "callback", event);
    if (answered) send(connection, id, "configuration_result", answer);
    for (const std::string& event : afterAck) send(connection, 0, "callback", event);
}

void EngineStandin::scriptPeerEvents(const std::string& endpoint, std::vector<ScriptedPeerEvent> events) {
    std::lock_guard lock(_mutex);
    auto& scripted = _peerEventScripts[endpoint];
    scripted.insert(scripted.end(), events.begin(), events.end());
}

void EngineStandin::releasePeerEvents() {
    std::shared_ptr<Connection> connection;
    std::vector<std::string> events;
    {
        std::lock_guard lock(_mutex);
        connection = _connection;
        // Made now, so that sequences and roaming follow the order of sending.
        for (const ArmedPeerEvent& armed : _releasable) {
            events.push_back(peerEventBody(armed.endpoint, armed.publicKeyHex, armed.event));
        }
        _releasable.clear();
    }
    // The armed events are already cleared by now, so without a connection they are gone.
    if (!connection) return;
    for (const std::string& event : events) send(*connection, 0, "callback", event);
}

std::size_t EngineStandin::peerEventsSent() const {
    std::lock_guard lock(_mutex);
    return _sentPeerEvents.size();
}

std::vector<std::string> EngineStandin::sentPeerEvents() const {
    std::lock_guard lock(_mutex);
    return _sentPeerEvents;
}

std::string EngineStandin::sessionId() const {
    std::lock_guard lock(_mutex);
    return _sessionId;
}

// Called with _mutex held, after a configuration has been applied. A peer whose endpoint has a
// script takes that script out of the map, so it runs once; when two peers share an endpoint, the
// first in the table gets it.
void EngineStandin::armPeerEvents(std::vector<std::string>& beforeAck, std::vector<std::string>& afterAck) {
    for (const EnginePeer& peer : _table.peers()) {
        auto it = _peerEventScripts.find(peer.endpoint);
        if (it == _peerEventScripts.end()) continue;
        const std::vector<ScriptedPeerEvent> events = std::move(it->second);
        _peerEventScripts.erase(it);
        for (const ScriptedPeerEvent& event : events) {
            if (event.when == ScriptedPeerEvent::When::onRelease) {
                // Stored unformatted, because formatting the event would draw its sequence number
                // now instead of at its release.
                _releasable.push_back({peer.endpoint, peer.publicKeyHex, event});
                continue;
            }
            std::string body = peerEventBody(peer.endpoint, peer.publicKeyHex, event);
            (event.when == ScriptedPeerEvent::When::beforeAck ? beforeAck : afterAck).push_back(std::move(body));
        }
    }
}

// Builds an event from the peer's own values, each of which the script may override. The caller
// must hold _mutex, as this advances the sequence and may change the table.
std::string EngineStandin::peerEventBody(const std::string& endpoint, const std::string& publicKeyHex,
                                         const ScriptedPeerEvent& event) {
    Json body = Json::object();
    if (event.state) body["state"] = *event.state;
    const std::string keyHex = event.publicKeyHex.value_or(publicKeyHex);
    if (event.keyForm == ScriptedPeerEvent::KeyForm::hex) body["publicKey"] = keyHex;
    if (event.keyForm == ScriptedPeerEvent::KeyForm::base64) {
        // The base64 form encodes the key's bytes, not its hex digits: "00ff" becomes "AP8=".
        body["publicKey"] = QByteArray::fromHex(QByteArray::fromStdString(keyHex)).toBase64().toStdString();
    }
    body["endPoint"] = event.endpoint.value_or(endpoint);
    body["try"] = 1;
    body["sessionId"] = event.sessionId.value_or(_sessionId);
    if (event.sequence) {
        // A scripted number leaves the counter alone: with the counter at 3, an event scripted as
        // 9 is followed by 4.
        body["sequence"] = *event.sequence;
    } else {
        body["sequence"] = ++_peerEventSequence;
    }
    body["role"] = event.role;
    body["handshakeGeneration"] = event.handshakeGeneration;
    if (event.roamed && event.endpoint) {
        // Moves the peer the event was armed for, even when the event names another key, so the
        // runtime configuration shows the new endpoint.
        if (EnginePeer* peer = _table.find(publicKeyHex)) peer->endpoint = *event.endpoint;
    }
    return body.dump();
}

// One turn of the polling thread. The observation and the numbering happen under _mutex, and
// sending follows once it is released.
void EngineStandin::reportRealPeerEvents() {
    std::shared_ptr<Connection> connection;
    std::vector<std::string> events;
    {
        std::lock_guard lock(_mutex);
        connection = _connection;
        if (!connection) return;
        {
            // Events wait for the stream: what happens before it opens is reported on its first turn.
            std::lock_guard writeLock(connection->writeMutex);
            if (connection->stream == nullptr) return;
        }
        std::string text;
        try {
            text = _real->getText();
        } catch (const std::exception&) {
            return;  // the engine is going; its stop ends this watch
        }
        for (const RealPeerEvent& event : _watch.observe(text, RealPeerWatch::Clock::now())) {
            events.push_back(realPeerEventBody(event));
        }
    }
    for (const std::string& event : events) send(*connection, 0, "callback", event);
}

std::string EngineStandin::realPeerEventBody(const RealPeerEvent& event) {
    // The get text does not say which side began a handshake: the event has no "role".
    Json body = Json::object();
    body["state"] = event.state;
    body["publicKey"] = event.publicKeyHex;
    // An endpoint or try count that the observation lacks is left out of the event rather than
    // sent empty.
    if (!event.endpoint.empty()) body["endPoint"] = event.endpoint;
    if (event.tries) body["try"] = *event.tries;
    body["sessionId"] = _sessionId;
    body["sequence"] = ++_peerEventSequence;
    body["handshakeGeneration"] = event.handshakeGeneration;
    return body.dump();
}

// Called with _mutex held, once _table already contains the new settings. Returns 0 or the error
// number; without a working real tunnel it is 0, so the table's own verdict stands.
int EngineStandin::applyToRealTunnel(const PeerTable& previous, const std::string& setText) {
    if (!_real || !_dataPlaneError.empty()) return 0;
    int error = 0;
    try {
        error = _real->apply(wireGuardSubset(setText));
    } catch (const std::exception&) {
        error = -5;  // the engine's socket is gone: an I/O error, as the engine would say
    }
    if (error != 0) {
        // The engine applied every line before the refused one: both sides go
        // back to the model's previous state.
        _table = previous;
        try {
            _real->apply(wireGuardSubset(previous.setText()));
        } catch (const std::exception&) {
        }
    }
    try {
        // Runs after success and refusal alike, and _table is by now the state that holds. A
        // routing failure does not change the answer given to the client.
        _real->route(allowedIps(_table));
    } catch (const std::exception&) {
    }
    return error;
}

void EngineStandin::send(Connection& connection, std::int64_t id, const std::string& type, const std::string& text) {
    if (type == "callback") {
        std::lock_guard lock(_mutex);
        // Recorded before the stream is looked at, so the list also includes events for which no
        // stream was open. The lock is released again before writeMutex is taken.
        _sentPeerEvents.push_back(text);
    }
    Json envelope = Json::object();
    envelope["id"] = id;
    envelope["type"] = type;
    // The body is embedded as a string, so the receiver parses twice, as handleConfiguration does
    // with what it receives.
    envelope["text"] = text;
    chat::ChatMessage message;
    message.set_type(type);
    message.set_json(envelope.dump());
    // gRPC allows one outstanding write per stream, so this lock makes senders on different
    // threads take turns.
    std::lock_guard writeLock(connection.writeMutex);
    if (connection.stream != nullptr) connection.stream->Write(message);
}

}  // namespace lumvale::standin
