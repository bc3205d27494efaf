#pragma once
// Decoding of the engine's peer events ("callback") and capability reports
// ("capabilities"): the envelope's "text" is itself a JSON object. A layer that
// is not valid JSON, or a field of the wrong JSON type, fails the whole message
// (PeerMessageFormatError), so no partial value reaches the P2P logic. Pure:
// any thread.
#include "app/awg/p2p/grpc/chat_message.h"
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace lumvale {

class PeerMessageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One engine peer event; every field absent when its key is missing or null.
struct PeerStateMessage {
    std::optional<std::int64_t> state;  // 4 local success, 8 established, 5 and 6 failure
    std::optional<std::string> publicKey;
    std::optional<std::string> endPoint;
    std::optional<std::int64_t> tryCount;  // "try": absent from legacy engines
    std::optional<std::string> sessionId;
    std::optional<std::int64_t> sequence;  // a number, truncated
    std::optional<std::string> role;
    std::optional<std::int64_t> handshakeGeneration;  // a number, truncated

    static PeerStateMessage fromJson(const base::Json& json);

    friend bool operator==(const PeerStateMessage&, const PeerStateMessage&) = default;
};

// What the engine reports it can do; immutable. The default (no report yet)
// is protocol 1 without features.
class AwgPeerEventCapabilities {
public:
    AwgPeerEventCapabilities() = default;
    AwgPeerEventCapabilities(std::int64_t protocolVersion, std::set<std::string> features)
        : _protocolVersion(protocolVersion), _features(std::move(features)) {}

    // Never fails on missing keys: a non-number version reads as 1, a
    // non-list "features" as none.
    static AwgPeerEventCapabilities fromMap(const base::Json& map);

    std::int64_t protocolVersion() const { return _protocolVersion; }
    const std::set<std::string>& features() const { return _features; }

    bool supportsP2PV2() const;
    bool supportsCandidateRemoval() const;
    bool supportsAtomicP2PRouteSwitch() const;

private:
    std::int64_t _protocolVersion = 1;
    std::set<std::string> _features;
};

class AwgPeerMessageDecoder {
public:
    bool isCapabilities(const ChatMessage& message) const;
    bool isPeerCallback(const ChatMessage& message) const;
    AwgPeerEventCapabilities parseCapabilities(const ChatMessage& message) const;
    PeerStateMessage parsePeerCallback(const ChatMessage& message) const;
};

}  // namespace lumvale
