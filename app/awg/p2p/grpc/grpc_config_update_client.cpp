/*
 * Sends a configuration to the engine and waits for its acknowledgement. apply draws one request
 * id and builds the body once; each attempt then subscribes to incoming messages, sends, and waits
 * for the first message that parseResult accepts for that id and version. An attempt that times
 * out is repeated with the same id and body, so a late answer to the first send can still settle
 * the second. A failed send ends the call at once, without a resend.
 */
#include "app/awg/p2p/grpc/grpc_config_update_client.h"

#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/json.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumvale {
namespace {

// The first send and one resend. With an acknowledgement timeout of 5 s, a silent engine costs
// about 10 s plus the time the two sends take.
constexpr int kAttempts = 2;

// success keeps its default of false, and currentConfigVersion stays empty because the engine
// reported none.
GrpcConfigUpdateResult localFailure(std::int64_t configVersion, std::string code, std::string message) {
    GrpcConfigUpdateResult result;
    result.configVersion = configVersion;
    result.errorCode = std::move(code);
    result.errorMessage = std::move(message);
    return result;
}

// A string member, "" when absent or null; none when of another type.
std::optional<std::string> optionalText(const base::Json& object, std::string_view key) {
    const base::Json* value = base::json::member(object, key);
    if (value == nullptr || value->is_null()) return std::string();
    if (!value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A number that does not fit gives none rather than an error, so parseResult still accepts the
// answer and only leaves currentConfigVersion empty.
std::optional<std::int64_t> truncatedNumber(const base::Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (!value.is_number_float()) return std::nullopt;
    const double real = value.get<double>();
    if (!std::isfinite(real) || real >= 9.2e18 || real <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

bool numberEquals(const base::Json* value, std::int64_t expected) {
    // Compared as JSON numbers, so an id echoed as 7.0 matches 7, while the string "7" does not.
    return value != nullptr && value->is_number() && *value == base::Json(expected);
}

}  // namespace

std::string_view grpcConfigUpdateScopeName(GrpcConfigUpdateScope scope) {
    switch (scope) {
        case GrpcConfigUpdateScope::full: return "full";
        case GrpcConfigUpdateScope::peerPolicy: return "peerPolicy";
        case GrpcConfigUpdateScope::p2pCandidate: return "p2pCandidate";
        case GrpcConfigUpdateScope::p2pCandidateRemoval: return "p2pCandidateRemoval";
        case GrpcConfigUpdateScope::p2pRouteSwitch: return "p2pRouteSwitch";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return "full";
}

bool GrpcConfigUpdateResult::rejectedWithoutWrite() const {
    // SEND_FAILED and ACK_TIMEOUT are left out on purpose of meaning: after either, the engine may
    // have received the write, so its configuration cannot be called unchanged.
    static constexpr std::array<std::string_view, 5> kUnchanged = {
        "CONFIG_NOT_SENT", "STALE_CONFIG_VERSION", "INVALID_REQUEST", "INVALID_UPDATE_SCOPE", "INVALID_CONFIG"};
    if (success) return false;
    const std::string upper = text_util::asciiUpper(errorCode);
    return std::find(kUnchanged.begin(), kUnchanged.end(), upper) != kUnchanged.end();
}

std::int32_t GrpcConfigRequestIds::next() {
    // The addition is unsigned because signed overflow is undefined. After 2147483647 the sum is
    // 0x80000000, the mask turns it into 0, and the next line replaces that with 1, so 0 is never
    // handed out.
    const auto id = static_cast<std::int32_t>((static_cast<std::uint32_t>(_counter) + 1U) & 0x7fffffffU);
    _counter = id == 0 ? 1 : id;
    return _counter;
}

GrpcConfigUpdateClient::GrpcConfigUpdateClient(ChatMessageListeners& messages, Sender sender,
                                               GrpcConfigRequestIds& requestIds, base::Duration ackTimeout,
                                               base::Clock& clock)
    : _messages(messages), _sender(std::move(sender)), _requestIds(requestIds), _ackTimeout(ackTimeout),
      _clock(clock) {}

std::optional<GrpcConfigUpdateResult> GrpcConfigUpdateClient::parseResult(const ChatMessage& message,
                                                                          std::int64_t requestId,
                                                                          std::int64_t configVersion) {
    // The cheap type test comes before any parsing, because the listener sees other engine
    // messages as well.
    if (message.type != chat_types::configurationResult) return std::nullopt;
    const auto envelope = base::json::parse(message.json);
    if (!envelope || !envelope->is_object()) return std::nullopt;
    if (!numberEquals(base::json::member(*envelope, "id"), requestId)) return std::nullopt;
    // The type is carried twice, beside the envelope and inside it, and both must agree.
    if (base::json::string(*envelope, "type") != chat_types::configurationResult) return std::nullopt;
    const auto text = base::json::string(*envelope, "text");
    if (!text) return std::nullopt;
    const auto body = base::json::parse(*text);
    if (!body || !body->is_object()) return std::nullopt;
    if (!numberEquals(base::json::member(*body, "configVersion"), configVersion)) return std::nullopt;

    const base::Json* sessionId = base::json::member(*body, "sessionId");
    // The session id is checked for its type only; its value is neither compared nor kept.
    if (sessionId != nullptr && !sessionId->is_null() && !sessionId->is_string()) return std::nullopt;
    const auto errorCode = optionalText(*body, "errorCode");
    const auto errorMessage = optionalText(*body, "errorMessage");
    if (!errorCode || !errorMessage) return std::nullopt;

    GrpcConfigUpdateResult result;
    // Anything but a readable true counts as failure, including a missing member.
    result.success = base::json::boolean(*body, "success") == true;
    result.configVersion = configVersion;
    if (const base::Json* current = base::json::member(*body, "currentConfigVersion"); current && current->is_number()) {
        result.currentConfigVersion = truncatedNumber(*current);
    }
    result.errorCode = *errorCode;
    result.errorMessage = *errorMessage;
    return result;
}

base::Future<GrpcConfigUpdateResult> GrpcConfigUpdateClient::apply(std::int64_t configVersion,
                                                                   GrpcConfigUpdateScope scope,
                                                                   std::string uapiConfig) {
    // Drawn once, outside the loop, so both attempts share it and an answer to either send
    // matches.
    const std::int32_t requestId = _requestIds.next();
    base::Json body = base::Json::object();
    body["configVersion"] = configVersion;
    body["scope"] = std::string(grpcConfigUpdateScopeName(scope));
    body["uapiConfig"] = std::move(uapiConfig);
    const std::string bodyText = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Listen before sending, so that an answer arriving at once is not missed.
        base::Completer<GrpcConfigUpdateResult> answer;
        base::StreamSubscription subscription =
            _messages.listen([answer, requestId, configVersion](const ChatMessage& message) mutable {
                // Both sends may be answered; a second answer must not complete the same completer
                // again.
                if (answer.isCompleted()) return;
                if (auto result = parseResult(message, requestId, configVersion)) answer.complete(std::move(*result));
            });

        std::exception_ptr sendError;
        try {
            co_await _sender(requestId, std::string(chat_types::configuration), bodyText);
        } catch (...) {
            // Held rather than handled here, so that the subscription is cancelled in one place
            // before the error is sorted by type.
            sendError = std::current_exception();
        }
        if (sendError) {
            subscription.cancel();
            try {
                std::rethrow_exception(sendError);
            } catch (const GrpcConfigNotSent& error) {
                // On the first attempt nothing has gone out, so CONFIG_NOT_SENT is right and
                // rejectedWithoutWrite returns true. On the second, the first send may already
                // have reached the engine, so the code becomes SEND_FAILED, for which it returns
                // false.
                co_return localFailure(configVersion, attempt == 1 ? "CONFIG_NOT_SENT" : "SEND_FAILED", error.what());
            } catch (const std::exception& error) {
                co_return localFailure(configVersion, "SEND_FAILED", error.what());
            } catch (...) {
                co_return localFailure(configVersion, "SEND_FAILED", "Unknown send failure.");
            }
        }

        bool timedOut = false;
        std::optional<GrpcConfigUpdateResult> result;
        try {
            result = co_await base::timeout(answer.future(), _ackTimeout, _clock);
        } catch (const base::TimeoutException&) {
            // Only noted here; the shared cancel below must run for an answer and a timeout alike
            // before the loop goes on.
            timedOut = true;
        }
        subscription.cancel();
        if (!timedOut) co_return std::move(*result);
        // Nothing waits on this attempt any more: settle it so that what the
        // wait left attached to it is released.
        answer.complete(GrpcConfigUpdateResult{});
    }
    // Both attempts went out without a matching answer in time, so whether the engine applied the
    // configuration is unknown.
    co_return localFailure(configVersion, "ACK_TIMEOUT", "Timed out waiting for configuration result.");
}

}  // namespace lumvale
