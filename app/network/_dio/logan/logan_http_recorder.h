#pragma once
// Records every HTTP exchange as masked text blocks: one when a request goes out,
// one when its response or error comes back, one when a request is repeated after a
// guest-token renewal. Per-request state travels in the request's extras. The
// recorder only observes: it never changes, delays or fails a request.
//
// One per application, built by the owner: it keeps the table of repeated polls.
// Thread rule: UI thread only. Not guaranteed: a block that fails to format is
// written at all.
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response.h"
#include "app/utils/logan/logan_http_poll_deduplicator.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganHttpRecorder {
public:
    // Request extras.
    // The request's start on the monotonic clock, in microseconds.
    static constexpr const char* kStartedKey = "lumvale.httpLog.started";
    // The attempt number of a repeated request (1 to kMaxAttempt).
    static constexpr const char* kAttemptKey = "lumvale.httpLog.attempt";
    // "native" for requests that the native bypass transport carries.
    static constexpr const char* kTransportKey = "lumvale.httpLog.transport";
    // The native transport's error code of the request's result.
    static constexpr const char* kNativeErrorKey = "lumvale.httpLog.nativeError";
    // The digest that tells one poll's exact request from another's.
    static constexpr const char* kPollContextKey = "lumvale.httpLog.pollContext";

    static constexpr int kMaxAttempt = 100;

    void request(HttpRequestOptions& options);
    void response(HttpResponse& response);
    void error(HttpError& error);

    // Writes the retry block for the repetition of the request of `options`.
    static void retry(const HttpRequestOptions& options);

    // The attempt extra when it is an integer from 1 to kMaxAttempt, else 1.
    static int attempt(const HttpRequestOptions& options);
    // "native" for the native transport, else the ordinary client's label.
    static std::string_view transport(const HttpRequestOptions& options);

    // Keeps the native error code of `result` (its "errorCode") for the error block,
    // or forgets an earlier one when the result carries none of the known codes.
    static void nativeResult(HttpRequestOptions& options, const base::Json& result);

private:
    // The error type of a transport error as the error block writes it.
    static std::string _errorType(const HttpError& error);

    // True for every request that is not a poll; for a poll, whether this exact
    // request is new (`body`: its display).
    bool _shouldWritePollingRequest(HttpRequestOptions& options, const std::optional<std::string>& body);
    // True for every result that is not a poll's; for a poll, whether the result
    // differs from the poll's previous one. `kind`: "response" or "error".
    bool _shouldWritePollingResult(HttpRequestOptions& options, const std::optional<std::string>& body,
                                   std::string_view kind, std::optional<int> status,
                                   const std::optional<std::string>& errorType = std::nullopt);
    // Transport, method, origin and path of a poll.
    static std::string _pollBase(const HttpRequestOptions& options);
    // The stored digest of the poll's query and body, computed and stored when absent.
    static std::string _pollContext(HttpRequestOptions& options, const std::optional<std::string>& body);
    // Removes the start time; the whole milliseconds since then, or none without one.
    static std::optional<long long> _elapsed(HttpRequestOptions& options);

    LoganHttpPollDeduplicator _polls;
};

}  // namespace lumvale
