/*
 * Pins the text blocks that the HTTP recorder writes to the log for requests, responses, errors
 * and retries, and the masking of what goes into them. The tests call the recorder directly,
 * without a client or server, and read the result from a capture of the log records. State of one
 * exchange travels in the extra map of the request options: start time, attempt, transport and
 * native error code. A reply or error carries a copy of those options, so it must be built after
 * the calls that fill them in. The last test covers the body display by itself.
 */
#include "app/network/_dio/logan/logan_http_recorder.h"

#include "app/network/_dio/base/http_exchange.h"
#include "app/utils/logan/logan_http_body.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

// The method defaults to lower case on purpose of the checks below, which expect POST in the
// block. The base URL has a port and a closing slash, and neither may show up in the interface
// line.
HttpRequestOptions requestTo(std::string path, std::string method = "post", base::Json data = nullptr) {
    HttpRequestOptions options;
    options.method = std::move(method);
    options.baseUrl = "https://api.example.test:8443/";
    options.path = std::move(path);
    options.data = std::move(data);
    return options;
}

// The reply takes a copy of the options as they are now, including whatever the recorder has put
// into extra so far.
HttpResponse replyTo(const HttpRequestOptions& options, int status, base::Json data) {
    HttpResponse response;
    response.statusCode = status;
    response.data = std::move(data);
    response.requestOptions = options;
    return response;
}

TEST(LoganHttpRecorder, WritesTheBlocksOfOneExchange) {
    base::ScopedFakeClock clock;
    logan_test::LoganCapture capture;
    LoganHttpRecorder recorder;
    HttpRequestOptions options = requestTo("/inc/m-lumvale/p/v1/network/join?debug=1", "post",
                                           {{"networkId", "n1"}, {"password", "hunter2"}});
    // One query parameter sits in the path and one in queryParameters; the expected interface line
    // shows neither.
    options.queryParameters = {{"lang", "en"}};

    recorder.request(options);
    clock->advance(42ms);
    // Built after request(), so that the copied options hold the start time. With the clock moved
    // by 42 ms in between, the response block reads durationMs: 42.
    HttpResponse response = replyTo(options, 200, {{"code", 0}, {"msg", "ok"}});
    recorder.response(response);

    ASSERT_EQ(capture.records.size(), 2u);
    EXPECT_EQ(capture.records[0].message,
              "*** HTTP Request ***\ninterface: /inc/m-lumvale/p/v1/network/join\nmethod: POST\nbody:\n"
              R"({"networkId":"n1","password":"<redacted>"})");
    EXPECT_EQ(capture.records[1].message,
              "*** HTTP Response ***\ninterface: /inc/m-lumvale/p/v1/network/join\nmethod: POST\nstatusCode: 200\n"
              "durationMs: 42\nbody:\n"
              R"({"code":0,"msg":"ok"})");
    for (const auto& record : capture.records) {
        EXPECT_EQ(record.type, LoganLogType::network);
        EXPECT_EQ(record.tag, "HTTP");
        EXPECT_TRUE(record.preserveRaw);
    }
    // response() removes the start time from the reply's own options, so the check looks there and
    // not at the local options.
    EXPECT_FALSE(response.requestOptions.extra.contains(LoganHttpRecorder::kStartedKey)) << "the stopwatch ends";
}

TEST(LoganHttpRecorder, ErrorAndRetryBlocks) {
    logan_test::LoganCapture capture;
    LoganHttpRecorder recorder;
    // An empty path is written as the interface "/".
    HttpRequestOptions options = requestTo("", "get");
    options.extra[LoganHttpRecorder::kAttemptKey] = 1;
    // Never recorded as a request: no start time, so no duration line.
    HttpError failed(HttpErrorKind::badResponse, options, "status 500", nullptr, replyTo(options, 500, "Server\nbroke"));
    recorder.error(failed);
    HttpError timedOut(HttpErrorKind::receiveTimeout, options);
    recorder.error(timedOut);
    // The retry block names the attempt about to start: with 1 stored under kAttemptKey it prints
    // 2.
    LoganHttpRecorder::retry(options);

    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{
                  "*** HTTP Error ***\ninterface: /\nmethod: GET\nstatusCode: 500\nerrorType: badResponse\nbody:\n"
                  "Server\nbroke",
                  "*** HTTP Error ***\ninterface: /\nmethod: GET\nerrorType: receiveTimeout",
                  "*** HTTP Retry ***\ninterface: /\nmethod: GET\nattempt: 2\nreason: guestTokenExpired",
              }));
    // Of the records checked here, the error is marked critical and the retry is not.
    EXPECT_TRUE(capture.records[0].critical);
    EXPECT_FALSE(capture.records[2].critical);
}

TEST(LoganHttpRecorder, TheInterfaceIsThePathAloneAndEncoded) {
    logan_test::LoganCapture capture;
    LoganHttpRecorder recorder;
    // The path is cut at the question mark, which drops the fragment too. The space becomes %20
    // and the line feed %0A, so a path cannot add a line of its own to the block. Null data leaves
    // out the body heading.
    HttpRequestOptions options = requestTo("/a b/x\ny?q=1#f", "get");
    recorder.request(options);
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_EQ(capture.records[0].message, "*** HTTP Request ***\ninterface: /a%20b/x%0Ay\nmethod: GET");
}

TEST(LoganHttpRecorder, AttemptReadsOnlyIntegersFromOneToAHundred) {
    // Whatever is not an integer from 1 to 100 counts as the first attempt: 0, -3 and 101 are out
    // of range, "2" is a string and 2.0 is a float, so all give 1, while 2 and 100 are taken as
    // they are.
    const std::vector<std::pair<base::Json, int>> cases = {
        {nullptr, 1}, {0, 1}, {1, 1}, {2, 2}, {100, 100}, {101, 1}, {-3, 1}, {"2", 1}, {2.0, 1},
        {std::numeric_limits<std::uint64_t>::max(), 1},
    };
    for (const auto& [value, expected] : cases) {
        HttpRequestOptions options;
        // Null stands for a key that is not there at all, rather than one holding null.
        if (!value.is_null()) options.extra[LoganHttpRecorder::kAttemptKey] = value;
        EXPECT_EQ(LoganHttpRecorder::attempt(options), expected) << value.dump();
    }
}

TEST(LoganHttpRecorder, NativeErrorCodesNameTheErrorOfTheNativeTransport) {
    struct Case {
        const char* transport;
        base::Json result;
        HttpErrorKind kind;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"native", {{"errorCode", "TLS_FAILED"}}, HttpErrorKind::unknown, "badCertificate"},
        {"native", {{"errorCode", "DNS_FAILED"}}, HttpErrorKind::connectionError, "dnsError"},
        {"native", {{"errorCode", "CONNECT_TIMEOUT"}}, HttpErrorKind::unknown, "connectionTimeout"},
        {"native", {{"errorCode", "NO_NETWORK"}}, HttpErrorKind::unknown, "noNetwork"},
        {"native", {{"errorCode", "NO_PHYSICAL_NETWORK"}}, HttpErrorKind::unknown, "noPhysicalNetwork"},
        {"native", {{"errorCode", "NETWORK_BIND_FAILED"}}, HttpErrorKind::unknown, "networkBindFailed"},
        {"native", {{"errorCode", "HTTP_IO_FAILED"}}, HttpErrorKind::unknown, "httpIoFailed"},
        {"native", {{"errorCode", "SOMETHING_ELSE"}}, HttpErrorKind::connectionError, "connectionError"},
        {"native", {{"ok", true}}, HttpErrorKind::cancel, "cancel"},
        // The code counts only for the native transport.
        {"ordinary", {{"errorCode", "TLS_FAILED"}}, HttpErrorKind::unknown, "unknown"},
    };
    for (const auto& c : cases) {
        logan_test::LoganCapture capture;
        LoganHttpRecorder recorder;
        HttpRequestOptions options = requestTo("/ip", "get");
        options.extra[LoganHttpRecorder::kTransportKey] = c.transport;
        // nativeResult() must not let this code survive. The {"ok":true} case shows it: the result
        // has no code, and the error is named cancel after its kind, not dnsError. An unlisted
        // code such as SOMETHING_ELSE falls back to the kind in the same way.
        options.extra[LoganHttpRecorder::kNativeErrorKey] = "DNS_FAILED";  // an earlier result's code
        LoganHttpRecorder::nativeResult(options, c.result);
        HttpError error(c.kind, options);
        recorder.error(error);
        ASSERT_EQ(capture.records.size(), 1u);
        EXPECT_EQ(capture.records[0].message, "*** HTTP Error ***\ninterface: /ip\nmethod: GET\nerrorType: " +
                                                  std::string(c.expected))
            << c.result.dump();
    }
    HttpRequestOptions options;
    options.extra[LoganHttpRecorder::kTransportKey] = "native";
    EXPECT_EQ(LoganHttpRecorder::transport(options), "native");
    // The transport name is matched with its case, so "Native" does not select the native
    // transport.
    options.extra[LoganHttpRecorder::kTransportKey] = "Native";
    EXPECT_NE(LoganHttpRecorder::transport(options), "native");
}

TEST(LoganHttpRecorder, AMalformedReplyOrJsonIsAParseError) {
    logan_test::LoganCapture capture;
    LoganHttpRecorder recorder;
    const HttpRequestOptions options = requestTo("/a", "get");
    // The kind is unknown in all three errors here; the wrapped cause alone turns the first two
    // into parseError.
    HttpError broken(HttpErrorKind::unknown, options, "bad chunk", std::make_exception_ptr(HttpReplyFormatError("x")));
    recorder.error(broken);
    std::exception_ptr jsonFailure;
    try {
        [[maybe_unused]] const base::Json never = base::Json::parse("{");
    } catch (...) {
        // current_exception() keeps the JSON library's own exception alive beyond the catch block,
        // so the error can carry the real type as its cause.
        jsonFailure = std::current_exception();
    }
    HttpError badJson(HttpErrorKind::unknown, options, "decode", jsonFailure);
    recorder.error(badJson);
    // The counter-check: an unrelated cause leaves the type at unknown.
    HttpError other(HttpErrorKind::unknown, options, "other", std::make_exception_ptr(std::runtime_error("x")));
    recorder.error(other);
    ASSERT_EQ(capture.records.size(), 3u);
    EXPECT_TRUE(capture.records[0].message.ends_with("errorType: parseError"));
    EXPECT_TRUE(capture.records[1].message.ends_with("errorType: parseError"));
    EXPECT_TRUE(capture.records[2].message.ends_with("errorType: unknown"));
}

// Wraps the string "leaf" in depth objects, from the inside out: nested(2) is {"a":{"a":"leaf"}}.
base::Json nested(int depth) {
    base::Json value = "leaf";
    for (int i = 0; i < depth; ++i) value = base::Json{{"a", value}};
    return value;
}

TEST(LoganHttpRecorder, ReplyBodiesAreMaskedForTheirRequest) {
    logan_test::LoganCapture capture;
    LoganHttpRecorder recorder;
    const HttpRequestOptions options = requestTo("/cloud-basic/cloud/v2/auth/login");
    // The info field is masked because of the login path in the request; the code beside it stays
    // readable.
    HttpResponse reply = replyTo(options, 200, {{"code", 0}, {"info", "opaque-user-token-value"}});
    recorder.response(reply);
    // Deeper than the masking walks: still written, cut at the display's depth.
    HttpResponse deep = replyTo(requestTo("/deep"), 200, nested(300));
    recorder.response(deep);
    ASSERT_EQ(capture.records.size(), 2u);
    EXPECT_TRUE(capture.records[0].message.ends_with(R"({"code":0,"info":"<redacted>"})")) << capture.records[0].message;
    // Of the 300 levels, 64 objects are opened before the marker replaces the rest, hence 64
    // closing braces.
    EXPECT_TRUE(capture.records[1].message.ends_with(R"("<maximum-depth-reached>")" + std::string(64, '}')));
}

// Builds the expected text of nested() by hand, without the JSON library. The leaf is pasted as it
// is, so the caller supplies its quotes.
std::string nestedText(int levels, const std::string& leaf) {
    std::string text = leaf;
    for (int i = 0; i < levels; ++i) text = R"({"a":)" + text + "}";
    return text;
}

TEST(LoganHttpBody, DisplayForms) {
    const base::Json bytes = base::Json::binary(std::vector<std::uint8_t>(1024, 0x7f));
    // Null gives no text at all, while an empty byte body still gives a marker. A string that
    // holds JSON is masked like an object; other text passes with its line breaks. The client key
    // keeps its first and last three characters, 5f2 and d8e. 63 levels are shown whole, and 70
    // levels are cut after 64.
    const std::vector<std::pair<base::Json, std::optional<std::string>>> cases = {
        {nullptr, std::nullopt},
        {bytes, "<binary 1024 bytes>"},
        {base::Json::binary({}), "<binary 0 bytes>"},
        {"line one\nline two", "line one\nline two"},
        {{{"user", {{"password", "p"}}}, {"n", 1.5}}, R"({"user":{"password":"<redacted>"},"n":1.5})"},
        {base::Json::array({1, true, nullptr}), "[1,true,null]"},
        {R"({"token":"abc"})", R"({"token":"<redacted>"})"},
        // The guest-token signing secret and a live second-factor code never go out whole.
        {{{"clientKey", "5f2c9a7e1b344d8e"}, {"otp", "123456"}}, R"({"clientKey":"5f2***d8e","otp":"<redacted>"})"},
        // Values JSON cannot carry take their text form; bytes inside a body stay markers.
        {{{"x", std::nan("")}, {"y", -std::numeric_limits<double>::infinity()}}, R"({"x":"NaN","y":"-Infinity"})"},
        {{{"file", bytes}}, R"({"file":"<binary 1024 bytes>"})"},
        {nested(63), nestedText(63, R"("leaf")")},
        {nested(70), nestedText(64, R"("<maximum-depth-reached>")")},
    };
    for (const auto& [body, expected] : cases) {
        // The failure message avoids dumping the 1024 bytes and cuts deep bodies to 80 characters.
        EXPECT_EQ(LoganHttpBody::display(body), expected) << (body.is_binary() ? "bytes" : body.dump().substr(0, 80));
    }
}

}  // namespace
