#pragma once
// One configuration write to the tunnel engine over the loopback stream: a
// "configuration_v2" message with a fresh request id, a wait for the matching
// "configuration_result", one resend when none comes, and every outcome as a
// GrpcConfigUpdateResult. apply never fails.
//
// UI thread only. Several applies may wait at once; answers are told apart by
// id and version. The client must outlive the applies it started.
#include "app/awg/p2p/grpc/chat_message.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// What part of the engine's configuration a write changes; sent as its name.
enum class GrpcConfigUpdateScope { full, peerPolicy, p2pCandidate, p2pCandidateRemoval, p2pRouteSwitch };

std::string_view grpcConfigUpdateScopeName(GrpcConfigUpdateScope scope);

struct GrpcConfigUpdateResult {
    bool success = false;
    std::int64_t configVersion = 0;                     // the version this write carried
    std::optional<std::int64_t> currentConfigVersion;   // the engine's, when it said
    std::string errorCode;                              // "" when none
    std::string errorMessage;                           // "" when none

    // The engine's configuration is known to be unchanged: a failure whose
    // code (in any case) is CONFIG_NOT_SENT, STALE_CONFIG_VERSION,
    // INVALID_REQUEST, INVALID_UPDATE_SCOPE or INVALID_CONFIG.
    bool rejectedWithoutWrite() const;

    friend bool operator==(const GrpcConfigUpdateResult&, const GrpcConfigUpdateResult&) = default;
};

// The request ids of configuration writes, one sequence for the whole process
// (its owner hands the same one to every client): 1 to 2,147,483,647, then 1.
class GrpcConfigRequestIds {
public:
    // `lastId`: the id handed out last (0: none yet).
    explicit GrpcConfigRequestIds(std::int32_t lastId = 0) : _counter(lastId) {}

    std::int32_t next();

private:
    std::int32_t _counter;
};

class GrpcConfigUpdateClient {
public:
    // Puts one message onto the engine streams; fails with GrpcConfigNotSent
    // when a configuration write has no usable stream.
    using Sender = std::function<base::Future<void>(std::int64_t id, std::string type, std::string text)>;

    GrpcConfigUpdateClient(ChatMessageListeners& messages, Sender sender, GrpcConfigRequestIds& requestIds,
                           base::Duration ackTimeout, base::Clock& clock);

    base::Future<GrpcConfigUpdateResult> apply(std::int64_t configVersion, GrpcConfigUpdateScope scope,
                                               std::string uapiConfig);

    // The result an answer carries when it is a well-formed "configuration_result"
    // for this id and version; none for anything else.
    static std::optional<GrpcConfigUpdateResult> parseResult(const ChatMessage& message, std::int64_t requestId,
                                                             std::int64_t configVersion);

private:
    ChatMessageListeners& _messages;
    Sender _sender;
    GrpcConfigRequestIds& _requestIds;
    base::Duration _ackTimeout;
    base::Clock& _clock;
};

}  // namespace lumvale
