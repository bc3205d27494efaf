/*
 * Turns the stages of an HTTP exchange into log blocks, and leaves out polls that repeat
 * themselves. request() stamps the start time and, for a poll, a context digest into the request's
 * extras; response() and error() take them from there, so the same options object must travel
 * through the whole exchange. Polling URIs pass through the deduplicator under a key made of
 * transport, method, origin, path and digest, while other URIs are written every time. Each
 * recording step runs inside a guard that swallows its exceptions.
 */
#include "app/network/_dio/logan/logan_http_recorder.h"

#include "app/network/_dio/base/http_exchange.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_http_body.h"
#include "app/utils/logan/logan_http_event.h"
#include "app/utils/logan/logan_http_log_formatter.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "base/async/clock.h"

#include <QString>

#include <array>
#include <chrono>
#include <utility>

namespace lumvale {

namespace {

struct NativeError {
    std::string_view code;
    std::string_view errorType;
};

// The codes the log knows by name. Any other code counts as none, and the error type is then found
// from the error itself.
constexpr std::array<NativeError, 7> kNativeErrors = {{
    {"DNS_FAILED", "dnsError"},
    {"CONNECT_TIMEOUT", "connectionTimeout"},
    {"TLS_FAILED", "badCertificate"},
    {"NO_NETWORK", "noNetwork"},
    {"NO_PHYSICAL_NETWORK", "noPhysicalNetwork"},
    {"NETWORK_BIND_FAILED", "networkBindFailed"},
    {"HTTP_IO_FAILED", "httpIoFailed"},
}};

std::optional<std::string_view> nativeErrorType(const base::Json& code) {
    // Checked first because get_ref throws on a value that is not a string.
    if (!code.is_string()) return std::nullopt;
    for (const auto& known : kNativeErrors) {
        if (known.code == code.get_ref<const std::string&>()) return known.errorType;
    }
    return std::nullopt;
}

// Monotonic, so a change of the wall clock during a request cannot distort its duration.
long long monotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(base::clock().monotonicNow().time_since_epoch())
        .count();
}

std::string methodOf(const HttpRequestOptions& options) { return QString::fromStdString(options.method).toUpper().toStdString(); }

// A body that came back: masked like any body, and the sign-in replies' token payload
// redacted whole.
std::optional<std::string> replyDisplay(const HttpResponse& response) {
    return LoganHttpBody::display(response.data, response.requestOptions.uri().path().toStdString());
}

// A body that failed to parse: the client's malformed reply, or malformed JSON.
bool isFormatError(const std::exception_ptr& cause) {
    // Rethrowing a null exception_ptr is undefined behaviour, so an error without a cause ends
    // here.
    if (!cause) return false;
    try {
        std::rethrow_exception(cause);
    } catch (const HttpReplyFormatError&) {
        return true;
    } catch (const base::Json::parse_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Recording must never reach the request: whatever fails here only costs the block.
template <class Step>
void guarded(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

void LoganHttpRecorder::request(HttpRequestOptions& options) {
    guarded([&] {
        // Stamped before the polling check, so a result can show its duration even when its
        // request was left out.
        options.extra[kStartedKey] = monotonicMicros();
        const std::optional<std::string> body = LoganHttpBody::display(options.data);
        if (!_shouldWritePollingRequest(options, body)) return;
        Logan::networkRaw(LoganHttpLogFormatter::buildRequestMessage(body, methodOf(options), options.uri()));
    });
}

void LoganHttpRecorder::response(HttpResponse& response) {
    guarded([&] {
        HttpRequestOptions& options = response.requestOptions;
        // Taken before the polling check, so the start time leaves the extras even when no block
        // is written.
        const std::optional<long long> duration = _elapsed(options);
        const std::optional<std::string> body = replyDisplay(response);
        if (!_shouldWritePollingResult(options, body, "response", response.statusCode)) return;
        Logan::networkRaw(LoganHttpLogFormatter::buildResponseMessage(body, duration, methodOf(options),
                                                                      response.statusCode, options.uri()));
    });
}

void LoganHttpRecorder::error(HttpError& error) {
    guarded([&] {
        HttpRequestOptions& options = error.requestOptions();
        const std::optional<long long> duration = _elapsed(options);
        const std::optional<HttpResponse>& reply = error.response();
        // An error without a reply, such as a failed connection, has neither body nor status.
        const std::optional<std::string> body = reply ? replyDisplay(*reply) : std::nullopt;
        const std::optional<int> status = reply ? std::optional<int>(reply->statusCode) : std::nullopt;
        const std::string type = _errorType(error);
        if (!_shouldWritePollingResult(options, body, "error", status, type)) return;
        Logan::networkRaw(LoganHttpLogFormatter::buildErrorMessage(body, duration, type, methodOf(options), status,
                                                                   options.uri()));
    });
}

void LoganHttpRecorder::retry(const HttpRequestOptions& options) {
    guarded([&] {
        // The options still carry the number of the attempt that ended: with no number stored the
        // block says 2, with 2 stored it says 3.
        Logan::networkRaw(LoganHttpLogFormatter::buildRetryMessage(attempt(options) + 1, methodOf(options),
                                                                   options.uri()));
    });
}

int LoganHttpRecorder::attempt(const HttpRequestOptions& options) {
    const auto found = options.extra.find(kAttemptKey);
    if (found == options.extra.end() || !found->is_number_integer()) return 1;
    // The range is tested at 64 bits and the cast comes after it. Cut to an int first, 4294967298
    // would pass as 2; here it gives 1, as do 0, 101 and the string "3".
    if (found->is_number_unsigned()) {
        const auto n = found->get<std::uint64_t>();
        return n >= 1 && n <= kMaxAttempt ? static_cast<int>(n) : 1;
    }
    const auto n = found->get<std::int64_t>();
    return n >= 1 && n <= kMaxAttempt ? static_cast<int>(n) : 1;
}

std::string_view LoganHttpRecorder::transport(const HttpRequestOptions& options) {
    const auto found = options.extra.find(kTransportKey);
    if (found != options.extra.end() && *found == HttpLogEvent::kNativeTransport) return HttpLogEvent::kNativeTransport;
    return HttpLogEvent::kClientTransport;
}

void LoganHttpRecorder::nativeResult(HttpRequestOptions& options, const base::Json& result) {
    // A result that is not an object gets end() without a search, and so counts as carrying no
    // known code.
    const auto code = result.is_object() ? result.find("errorCode") : result.end();
    if (code != result.end() && nativeErrorType(*code)) {
        options.extra[kNativeErrorKey] = *code;
    } else if (options.extra.is_object()) {
        // Without this, a code left by an earlier result would name the next error of the same
        // options.
        options.extra.erase(kNativeErrorKey);
    }
}

// The most specific source wins: a known native code first, then a body that failed to parse, then
// the kind of the error. A native request with "DNS_FAILED" stored gives "dnsError" whatever its
// kind.
std::string LoganHttpRecorder::_errorType(const HttpError& error) {
    if (transport(error.requestOptions()) == HttpLogEvent::kNativeTransport) {
        const auto code = error.requestOptions().extra.find(kNativeErrorKey);
        if (code != error.requestOptions().extra.end()) {
            if (const auto type = nativeErrorType(*code)) return std::string(*type);
        }
    }
    if (isFormatError(error.error())) return "parseError";
    return std::string(httpErrorKindName(error.kind()));
}

std::optional<long long> LoganHttpRecorder::_elapsed(HttpRequestOptions& options) {
    if (!options.extra.is_object()) return std::nullopt;
    const auto found = options.extra.find(kStartedKey);
    if (found == options.extra.end()) return std::nullopt;
    // Copied, because the erase below invalidates the iterator.
    const base::Json started = *found;
    options.extra.erase(kStartedKey);
    if (!started.is_number_integer()) return std::nullopt;
    // Whole milliseconds, rounded down: a start at 1000000 and an end at 1234999 give 234.
    return (monotonicMicros() - started.get<long long>()) / 1000;
}

bool LoganHttpRecorder::_shouldWritePollingRequest(HttpRequestOptions& options, const std::optional<std::string>& body) {
    if (!LoganHttpPersistencePolicy::isPollingUri(options.uri())) return true;
    return _polls.shouldWriteRequest(_pollBase(options) + "|" + _pollContext(options, body));
}

bool LoganHttpRecorder::_shouldWritePollingResult(HttpRequestOptions& options, const std::optional<std::string>& body,
                                                  std::string_view kind, std::optional<int> status,
                                                  const std::optional<std::string>& errorType) {
    if (!LoganHttpPersistencePolicy::isPollingUri(options.uri())) return true;
    // The request's own context: a poll whose request was not recorded computes it
    // from its request options here.
    const std::string key = _pollBase(options) + "|" + _pollContext(options, std::nullopt);
    return _polls.shouldWriteResult(key, body, errorType, kind, status);
}

std::string LoganHttpRecorder::_pollBase(const HttpRequestOptions& options) {
    const QUrl uri = options.uri();
    const std::string origin = uri.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                            QUrl::RemoveUserInfo)
                                   .toString(QUrl::FullyEncoded)
                                   .toStdString();
    return std::string(transport(options)) + "|" + methodOf(options) + "|" + origin + "|" + uri.path().toStdString();
}

std::string LoganHttpRecorder::_pollContext(HttpRequestOptions& options, const std::optional<std::string>& body) {
    const auto stored = options.extra.find(kPollContextKey);
    // A stored digest wins over `body`, so a request and its result share one key even if the
    // options' data changed in between.
    if (stored != options.extra.end() && stored->is_string()) return stored->get<std::string>();
    // The placeholder keeps the digest defined for a request whose body has no display.
    const std::string shown = body ? *body : LoganHttpBody::display(options.data).value_or("<empty>");
    const std::string context = LoganHttpPollDeduplicator::digest(
        LoganHttpBody::display(options.queryParameters).value_or("") + "|" + shown);
    options.extra[kPollContextKey] = context;
    return context;
}

}  // namespace lumvale
