/*
 * Tests for the filter that reduces HTTP log events to a fixed set of admitted members with
 * checked values. Two entry points are covered: project takes parsed JSON and silently drops what
 * it does not admit, while tryEncode takes text, refuses it outright when the version, event name,
 * syntax or length is wrong, and otherwise returns the filtered event as compact JSON. Expected
 * results are mostly exact strings, so member order and number format are tested along with the
 * content.
 */
#include "app/utils/logan/logan_http_event.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

using namespace lumvale;

namespace {

using base::Json;

// Goes past the checks that tryEncode makes on text, version and event name, so a fragment with a
// single member is enough.
Json projected(const char* event) { return HttpLogEvent::project(Json::parse(event)); }

TEST(HttpLogEventProject, KeepsOnlyAdmittedMembersInTheirOrderAfterTheSchemaVersion) {
    // The incoming version 7 is replaced by 1 and moved to the front. The other members keep their
    // input order, and attempt is dropped because null is not an integer.
    const Json out = projected(
        R"({"userEmail":"bob@example.com","durationMs":12,"event":"http_result","schemaVersion":7,"method":"POST",)"
        R"("endpoint":"cloud-login","transport":"http","outcome":"success","slow":false,"token":"t","attempt":null})");
    EXPECT_EQ(out.dump(),
              R"({"schemaVersion":1,"durationMs":12,"event":"http_result","method":"POST","endpoint":"cloud-login",)"
              R"("transport":"http","outcome":"success","slow":false})");
}

struct MemberCase {
    const char* member;  // one JSON member
    bool kept;
};

class HttpLogEventMember : public ::testing::TestWithParam<MemberCase> {};

TEST_P(HttpLogEventMember, PassesOrFailsItsRow) {
    const Json out = projected((std::string("{") + GetParam().member + "}").c_str());
    // Size 2 means schemaVersion plus the member under test; a dropped member leaves schemaVersion
    // alone, with size 1.
    EXPECT_EQ(out.size() == 2, GetParam().kept) << GetParam().member << " -> " << out.dump();
}

// Rows mostly come in pairs around a rule. httpStatus must fit 32 signed bits, so 2147483647
// passes and -2147483649 fails; 2.0 fails as a real number. Times must end in Z, and the escaped
// newline after it becomes a real character that spoils the match. Hashes need lower-case hex,
// where 12 digits pass and 11 fail, and "invalid" is admitted for ipHash but not for keyHash.
// Names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Rows, HttpLogEventMember,
    ::testing::Values(MemberCase{R"("httpStatus":-1)", true}, MemberCase{R"("httpStatus":3000000000)", false},
                      MemberCase{R"("httpStatus":2147483647)", true}, MemberCase{R"("httpStatus":-2147483649)", false},
                      MemberCase{R"("attempt":2.0)", false}, MemberCase{R"("attempt":"2")", false},
                      MemberCase{R"("firstAt":"2024-05-14T09:00:00.123Z")", true},
                      MemberCase{R"("firstAt":"2024-05-14T09:00:00+02:00")", false},
                      MemberCase{R"("lastAt":"2024-05-14T09:00:00Z\n")", false},
                      MemberCase{R"("endpoint":"device-bind-code")", true}, MemberCase{R"("endpoint":"deviceExitIp")", true},
                      MemberCase{R"("endpoint":"other-0123456789ab")", true},
                      MemberCase{R"("endpoint":"other-0123456789AB")", false},
                      MemberCase{R"("endpoint":"/cloud-basic/cloud/v2/auth/login")", false},
                      MemberCase{R"("requestIdHash":"0123456789ab")", true},
                      MemberCase{R"("requestIdHash":"0123456789a")", false}, MemberCase{R"("ipHash":"invalid")", true},
                      MemberCase{R"("keyHash":"invalid")", false}, MemberCase{R"("method":"get")", false},
                      MemberCase{R"("transport":"native")", true}, MemberCase{R"("errorType":"tlsFailed")", true},
                      MemberCase{R"("previousErrorType":"teapot")", false},
                      MemberCase{R"("diagnostic":"guestClientRegistrationFailed")", true},
                      MemberCase{R"("diagnostic":"guestClientRegistrationfailed")", false},
                      MemberCase{R"("retryReason":"guestTokenExpired")", true}, MemberCase{R"("bodyType":"json")", false},
                      MemberCase{R"("useInternetExit":1)", false}, MemberCase{R"("phaseMs":[1])", false}));

TEST(HttpLogEventProject, RebuildsPhasesAndNestedResults) {
    // Phases are filtered one by one: -1 and 86400001, a millisecond over 24 hours, are dropped,
    // while 0 is a valid duration.
    EXPECT_EQ(projected(R"({"phaseMs":{"tlsMs":5,"dnsMs":-1,"secret":1,"connectMs":86400001,"receiveMs":0}})").dump(),
              R"({"schemaVersion":1,"phaseMs":{"tlsMs":5,"receiveMs":0}})");
    // An object left with no valid phase stays as an empty object, unlike a phaseMs of the wrong
    // type, which is dropped whole.
    EXPECT_EQ(projected(R"({"phaseMs":{"dnsMs":"1"}})").dump(), R"({"schemaVersion":1,"phaseMs":{}})");
    // Nested results pass through the same filter at both levels but carry no schemaVersion of
    // their own.
    EXPECT_EQ(projected(R"({"lastResult":{"schemaVersion":1,"event":"http_result","token":"t","lastResult":{"httpStatus":500,"x":1}}})")
                  .dump(),
              R"({"schemaVersion":1,"lastResult":{"event":"http_result","lastResult":{"httpStatus":500}}})");
}

TEST(HttpLogEventTryEncode, AcceptsOnlyKnownEventsUpToTheLimit) {
    // The version may be written as 1.0, although real numbers are refused in other members; it
    // comes out as 1.
    EXPECT_EQ(HttpLogEvent::tryEncode(R"({"event":"http_retry","schemaVersion":1.0,"cookie":"c","retryReason":"guestTokenExpired"})"),
              std::optional<std::string>(R"({"schemaVersion":1,"event":"http_retry","retryReason":"guestTokenExpired"})"));
    // A leading blank is enough for refusal. When a name occurs twice the last value decides, so a
    // version of 1 followed by 2 fails, as does http_start followed by http_teapot.
    for (const char* refused : {R"( {"schemaVersion":1,"event":"http_start"})", R"({"schemaVersion":2,"event":"http_start"})",
                                R"({"schemaVersion":"1","event":"http_start"})", R"({"schemaVersion":1,"event":"http_teapot"})",
                                R"({"schemaVersion":1})", R"({"schemaVersion":1,"event":"http_start")", "[1]", "",
                                R"({"schemaVersion":1,"schemaVersion":2,"event":"http_start"})",
                                R"({"schemaVersion":1,"event":"http_teapot","seq":1})",
                                R"({"schemaVersion":1,"seq":1,"event":"http_start","event":"http_teapot"})"}) {
        EXPECT_EQ(HttpLogEvent::tryEncode(refused), std::nullopt) << refused;
    }
}

TEST(HttpLogEventTryEncode, CountsTheLimitInUtf16CodeUnits) {
    const std::string head = R"({"schemaVersion":1,"event":"http_start","pad":")";
    const std::string tail = R"("})";
    // Fills the text to exactly kMaxEventChars code units. The CJK version has far more bytes than
    // that and must still pass, while one more character of either kind fails. The pad member is
    // not admitted, so the limit applies to the text as received, not to the short result.
    const std::size_t padding = HttpLogEvent::kMaxEventChars - head.size() - tail.size();
    std::string cjk;
    for (std::size_t i = 0; i < padding; ++i) cjk += "\u4e2d";  // one code unit, three bytes
    EXPECT_TRUE(HttpLogEvent::tryEncode(head + cjk + tail).has_value());
    EXPECT_FALSE(HttpLogEvent::tryEncode(head + cjk + "a" + tail).has_value());
    EXPECT_FALSE(HttpLogEvent::tryEncode(head + std::string(padding + 1, 'a') + tail).has_value());
}

// An event in its encoded form is given back as written; anything that re-encoding would
// change (or that a rule drops) must come out as the decoded event re-encoded.
struct WrittenEvent {
    // Becomes part of the test name, so names must still differ once their blanks are replaced.
    const char* name;
    const char* text;
    const char* expected;
};

class HttpLogEventAsWritten : public ::testing::TestWithParam<WrittenEvent> {};

TEST_P(HttpLogEventAsWritten, GivesTheReEncodedEvent) {
    EXPECT_EQ(HttpLogEvent::tryEncode(GetParam().text), std::optional<std::string>(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HttpLogEventAsWritten,
    ::testing::Values(
        WrittenEvent{"compact",
                     R"({"schemaVersion":1,"event":"http_result","endpoint":"device-list","method":"POST","httpStatus":200,)"
                     R"("attempt":-5,"requestIdHash":"d1371c17149d4395","slow":false})",
                     R"({"schemaVersion":1,"event":"http_result","endpoint":"device-list","method":"POST","httpStatus":200,)"
                     R"("attempt":-5,"requestIdHash":"d1371c17149d4395","slow":false})"},
        WrittenEvent{"minus zero", R"({"schemaVersion":1,"event":"http_retry","attempt":-0})",
                     R"({"schemaVersion":1,"event":"http_retry","attempt":0})"},
        WrittenEvent{"real numbers", R"({"schemaVersion":1,"event":"http_retry","durationMs":1.0,"attempt":1e3})",
                     R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"out of range", R"({"schemaVersion":1,"event":"http_retry","httpStatus":2147483648,"requestBytes":1234567890123456789})",
                     R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"name twice", R"({"schemaVersion":1,"event":"http_retry","attempt":1,"attempt":2})",
                     R"({"schemaVersion":1,"event":"http_retry","attempt":2})"},
        WrittenEvent{"escaped text", R"({"schemaVersion":1,"event":"http_retry","method":"P\u004fST"})",
                     R"({"schemaVersion":1,"event":"http_retry","method":"POST"})"},
        WrittenEvent{"white space", R"({"schemaVersion":1, "event":"http_retry"})", R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"version not first", R"({"event":"http_retry","schemaVersion":1})", R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"version twice", R"({"schemaVersion":1,"event":"http_retry","schemaVersion":1})",
                     R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"dropped members",
                     R"({"schemaVersion":1,"event":"http_retry","token":"t","slow":null,"method":"FETCH","keyHash":"D1371C17149D4395"})",
                     R"({"schemaVersion":1,"event":"http_retry"})"},
        WrittenEvent{"members left out between kept ones",
                     R"({"schemaVersion":1,"event":"http_diagnostic","seq":7,"diagnostic":"dnsConnected","method":"FETCH","attempt":2,"x":true})",
                     R"({"schemaVersion":1,"event":"http_diagnostic","diagnostic":"dnsConnected","attempt":2})"},
        WrittenEvent{"scalar where an object belongs", R"({"schemaVersion":1,"phaseMs":3,"event":"http_result","lastResult":"x"})",
                     R"({"schemaVersion":1,"event":"http_result"})"},
        WrittenEvent{"nested", R"({"schemaVersion":1,"event":"http_result","phaseMs":{"dnsMs":3}})",
                     R"({"schemaVersion":1,"event":"http_result","phaseMs":{"dnsMs":3}})"}),
    [](const ::testing::TestParamInfo<WrittenEvent>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, so "minus zero" becomes
        // "minus_zero". The cast is needed because isalnum is undefined for negative char values.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
