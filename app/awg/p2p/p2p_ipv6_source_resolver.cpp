/*
 * Asks the tunnel channel which local IPv6 address leads to a destination, and waits for a limited
 * time. A channel error, a late reply and a reply that is not an object share one path: the error
 * is stored, its type is logged and the result is absent. Any other reply is logged field by
 * field, whether or not its address was accepted. Callers therefore handle an absent value and no
 * exceptions.
 */
#include "app/awg/p2p/p2p_ipv6_source_resolver.h"

#include "app/awg/p2p/p2p_candidate.h"
#include "app/utils/logan/logan_error_type.h"
#include "base/async/combinators.h"

#include <stdexcept>

namespace lumvale {
namespace {

// Stays inside the resolver: it is thrown and caught in the same method, and exists to give a
// malformed reply its own type name in the log.
class P2PIpv6SourceReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply value as the log shows it: text as it is, null when absent.
std::string shown(const base::Json& reply, const char* key, const char* whenAbsent = "null") {
    const base::Json* value = base::json::member(reply, key);
    if (value == nullptr || value->is_null()) return whenAbsent;
    if (value->is_string()) return value->get<std::string>();
    // The replace handler keeps dump from throwing on invalid UTF-8, so a bad reply cannot break
    // the log line.
    return value->dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

std::string replyLine(const std::string& destination, const std::optional<std::string>& result, const base::Json& reply) {
    return "P2P IPv6 source destination=" + destination + " address=" + result.value_or("none") +
           " interfaceIndex=" + shown(reply, "interfaceIndex") + " interfaceName=" + shown(reply, "interfaceName") +
           " method=" + shown(reply, "method", "nativeRoute") + " networkHandle=" + shown(reply, "networkHandle") +
           " errorCode=" + shown(reply, "errorCode") + " systemError=" + shown(reply, "systemError") +
           " errorType=" + shown(reply, "errorType");
}

}  // namespace

bool usesNativeP2PIpv6SourceResolver() { return true; }

// The coroutine uses the channel, clock and log members across its wait, so the resolver must live
// until the returned future is done.
base::Future<std::optional<std::string>> P2PIpv6SourceResolver::resolveNativeP2PIpv6Source(std::string destination) {
    base::Json reply;
    std::exception_ptr failure;
    try {
        base::Json arguments = base::Json::object();
        arguments["destination"] = destination;
        reply = co_await base::timeout(_channel.resolveP2PIpv6Source(std::move(arguments)), kReplyLimit, _clock);
        if (!reply.is_object()) throw P2PIpv6SourceReplyError("reply is not a map");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::string type;
        try {
            // Rethrown because the type name is read from the exception being handled; the message
            // itself stays out of the log.
            std::rethrow_exception(failure);
        } catch (...) {
            type = logan_error_type::currentExceptionTypeName();
        }
        _log("P2P IPv6 source destination=" + destination + " unavailable=" + type, "p2p_runtime");
        co_return std::nullopt;
    }
    const base::Json* success = base::json::member(reply, "success");
    const base::Json* address = base::json::member(reply, "address");
    std::optional<std::string> result;
    // Only an explicit false in "success" rejects the reply. A reply that has just an "address"
    // text goes on to normalizeP2PIpv6, which has the last word.
    if (!(success && *success == false) && address && address->is_string()) {
        result = normalizeP2PIpv6(address->get<std::string>());
    }
    _log(replyLine(destination, result, reply), "p2p_runtime");
    co_return result;
}

}  // namespace lumvale
