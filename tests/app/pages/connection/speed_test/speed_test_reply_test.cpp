/*
 * Checks the functions that read a device's raw HTTP reply to the upload, given as one string of
 * head and body, without a socket or a loop. Tables of replies go through the single readers for
 * completeness, length, status, byte count, elapsed time and rate, where a value that is absent or
 * unusable comes back as nullopt. Two more functions shorten head and body for the log.
 * _parseResponseMetrics brings these together: it returns the metrics and logs two lines, or
 * throws one of two exceptions, depending on whether the status or the body is at fault.
 */
#include "app/pages/connection/speed_test/speed_test_reply.h"
#include "app/utils/io_exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

using std::chrono::microseconds;

// The length is text so that rows can pass values which are no number. The separator ends both the
// header line and the head, so "\n\n" makes a head that closes with bare line feeds.
std::string headWithLength(const std::string& length, const char* separator = "\r\n\r\n") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + length + separator;
}

// One table row for a reader whose result is of type T. The reply is a whole reply in some suites
// and just the body in others, which put a head before it.
template <class T>
struct Row {
    const char* name;
    std::string reply;
    T expected;
};

// GoogleTest takes letters, digits and underscores in these names and wants them unique within a
// suite.
template <class T>
std::string rowName(const testing::TestParamInfo<Row<T>>& info) {
    return info.param.name;
}

using CompleteRow = Row<bool>;
class HasCompleteRawResponse : public testing::TestWithParam<CompleteRow> {};

// Tells whether a reply can be taken before the stream ends. Without a readable length there is
// nothing to count against, so the answer is false however much body has come.
TEST_P(HasCompleteRawResponse, NeedsAHeadEndAndAsManyBodyBytesAsTheLength) {
    EXPECT_EQ(_hasCompleteRawResponse(GetParam().reply), GetParam().expected);
}

// The separator's own size matters: taking "\n\n" for four bytes would count a body of 20 as 18,
// and the reply would not complete. A length of -1 must count as absent, since even an empty body
// has more bytes than that. The value of twenty nines is past the 64-bit limit, which has 19
// digits.
INSTANTIATE_TEST_SUITE_P(
    Replies, HasCompleteRawResponse,
    testing::Values(CompleteRow{"NoBytes", "", false},
                    CompleteRow{"NoHeadEnd", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", false},
                    CompleteRow{"TwentyOfTwenty", headWithLength("20") + std::string(20, 'x'), true},
                    CompleteRow{"NineteenOfTwenty", headWithLength("20") + std::string(19, 'x'), false},
                    CompleteRow{"LineFeedSeparatorCountsTwo", headWithLength("20", "\n\n") + std::string(20, 'x'), true},
                    CompleteRow{"LineFeedSeparatorNineteen", headWithLength("20", "\n\n") + std::string(19, 'x'),
                                false},
                    CompleteRow{"WithoutLengthOnlyTheStreamEndCompletes", "HTTP/1.1 200 OK\r\n\r\nreceived=5", false},
                    CompleteRow{"UnparseableLength", headWithLength("twenty") + std::string(20, 'x'), false},
                    CompleteRow{"NegativeLengthIsAbsent", headWithLength("-1"), false},
                    CompleteRow{"LengthPast64BitsIsAbsent", headWithLength("99999999999999999999"), false}),
    rowName<bool>);

using LengthRow = Row<std::optional<std::int64_t>>;
class ParseRawContentLength : public testing::TestWithParam<LengthRow> {};

// The first line with the right name decides, even if its value cannot be read; a later good line
// is not tried.
TEST_P(ParseRawContentLength, TakesTheFirstContentLengthLine) {
    EXPECT_EQ(_parseRawContentLength(GetParam().reply), GetParam().expected);
}

// A line that starts with a colon has an empty name and is passed over, so 9 is found and not 7.
// The search stops at the end of the head, but a text without such an end counts as head
// throughout, which gives 3 in the last row.
INSTANTIATE_TEST_SUITE_P(
    Heads, ParseRawContentLength,
    testing::Values(LengthRow{"NameIgnoresCaseAndBlanks", "HTTP/1.1 200 OK\r\ncontent-LENGTH   : 42\r\n\r\n", 42},
                    LengthRow{"LineBeginningWithColonSkipped",
                              "HTTP/1.1 200 OK\r\n:content-length: 7\r\nContent-Length: 9\r\n\r\n", 9},
                    LengthRow{"FirstLineWinsEvenUnparseable",
                              "HTTP/1.1 200 OK\r\nContent-Length: x\r\nContent-Length: 5\r\n\r\n", std::nullopt},
                    LengthRow{"FirstOfTwo", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 5},
                    LengthRow{"OnlyInTheBodyDoesNotCount", "HTTP/1.1 200 OK\r\n\r\nContent-Length: 5", std::nullopt},
                    LengthRow{"Negative", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", std::nullopt},
                    LengthRow{"HeadWithoutEndIsTheWholeText", "HTTP/1.1 200 OK\nContent-Length: 3", 3}),
    rowName<std::optional<std::int64_t>>);

using StatusRow = Row<std::optional<int>>;
class ParseRawStatusCode : public testing::TestWithParam<StatusRow> {};

// Words are parted by single blanks, so two blanks in a row make the second word empty and the
// status absent, though 200 follows.
TEST_P(ParseRawStatusCode, ReadsTheSecondWordOfTheFirstLine) {
    EXPECT_EQ(_parseRawStatusCode(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, ParseRawStatusCode,
                         testing::Values(StatusRow{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", 204},
                                         StatusRow{"NotFound", "HTTP/1.1 404 Not Found\r\n\r\n", 404},
                                         StatusRow{"OneWord", "HTTP/1.1\r\n\r\n", std::nullopt},
                                         StatusRow{"Empty", "", std::nullopt},
                                         StatusRow{"TwoBlanksMakeAnEmptyWord", "HTTP/1.1  200 OK", std::nullopt},
                                         StatusRow{"LineFeedOnly", "HTTP/1.1 201\nX: y", 201}),
                         rowName<std::optional<int>>);

using ReceivedRow = Row<std::optional<std::int64_t>>;
class ParseReceivedBytes : public testing::TestWithParam<ReceivedRow> {};

// The row holds the body alone. The head put before it has no count, so what is found comes from
// the body.
TEST_P(ParseReceivedBytes, FindsTheCountInTheBody) {
    EXPECT_EQ(_parseReceivedBytes("HTTP/1.1 200 OK\r\n\r\n" + GetParam().reply), GetParam().expected);
}

// Two patterns are tried in order: digits after `received` with = or a colon, then digits before
// `bytes`. The order is by pattern and not by place, so "5 bytes then received=6" gives 6. A key
// without digits falls through to the second pattern, which finds 77. A number past 64 bits is
// dropped, not cut to the largest value.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseReceivedBytes,
    testing::Values(ReceivedRow{"KeyedIgnoringCase", "RECEIVED = 12345", 12345},
                    ReceivedRow{"DigitsBeforeBytes", "got 999 bytes", 999},
                    ReceivedRow{"SecondPatternWhenKeyHasNoDigits", "received: abc 77 bytes", 77},
                    ReceivedRow{"InsideALongerWord", "totalReceived:8 elapsed=1s", 8},
                    ReceivedRow{"KeyedWinsOverBytes", "5 bytes then received=6", 6},
                    ReceivedRow{"None", "all good", std::nullopt},
                    ReceivedRow{"Past64BitsIsAbsent", "received=99999999999999999999", std::nullopt},
                    ReceivedRow{"HeadDoesNotCount", "", std::nullopt}),
    rowName<std::optional<std::int64_t>>);

using ElapsedRow = Row<std::optional<microseconds>>;
class ParseServerElapsed : public testing::TestWithParam<ElapsedRow> {};

// The test for above zero is made on the seconds, before they are rounded to microseconds.
TEST_P(ParseServerElapsed, TakesSecondsAboveZero) {
    EXPECT_EQ(_parseServerElapsed("HTTP/1.1 200 OK\r\n\r\n" + GetParam().reply), GetParam().expected);
}

// 0.0000004 s is 0.4 microseconds and rounds to 0, yet counts as present, so a value that is there
// can still be zero. 0.0000016 s is 1.6 and rounds to 2. The unit must be a plain s, so 9500ms is
// not read as 9500 seconds.
INSTANTIATE_TEST_SUITE_P(Bodies, ParseServerElapsed,
                         testing::Values(ElapsedRow{"NineAndAHalf", "elapsed=9.5s", microseconds(9500000)},
                                         ElapsedRow{"BlanksAndColon", "ELAPSED : 2 s", microseconds(2000000)},
                                         ElapsedRow{"TinyRoundsToZero", "elapsed=0.0000004s", microseconds(0)},
                                         ElapsedRow{"MicrosecondRounding", "elapsed=0.0000016s", microseconds(2)},
                                         ElapsedRow{"ZeroIsNone", "elapsed=0s", std::nullopt},
                                         ElapsedRow{"MillisecondsAreNoSeconds", "elapsed=9500ms", std::nullopt},
                                         ElapsedRow{"Absent", "received=5", std::nullopt}),
                         rowName<std::optional<microseconds>>);

using MbpsRow = Row<std::optional<double>>;
class ParseServerMbps : public testing::TestWithParam<MbpsRow> {};

// The doubles are compared exactly, which works because 93.5 and 12 have exact binary forms.
TEST_P(ParseServerMbps, TakesMegabitsAboveZero) {
    EXPECT_EQ(_parseServerMbps("HTTP/1.1 200 OK\r\n\r\n" + GetParam().reply), GetParam().expected);
}

// Kilobits are not converted: another unit makes the rate absent.
INSTANTIATE_TEST_SUITE_P(Bodies, ParseServerMbps,
                         testing::Values(MbpsRow{"Decimal", "speed=93.5Mbps", 93.5},
                                         MbpsRow{"BlanksAndColon", "SPEED: 12 mbps", 12.0},
                                         MbpsRow{"KilobitsNotTaken", "speed=93.5kbps", std::nullopt},
                                         MbpsRow{"ZeroIsNone", "speed=0Mbps", std::nullopt}),
                         rowName<std::optional<double>>);

// A reply with the two short forms expected of it, the head on one line and the start of the body.
struct LogFormRow {
    const char* name;
    std::string reply;
    std::string headers;
    std::string preview;
};
class SpeedTestLogForms : public testing::TestWithParam<LogFormRow> {};

TEST_P(SpeedTestLogForms, SummariseHeadAndBody) {
    EXPECT_EQ(_rawHeadersSummary(GetParam().reply), GetParam().headers);
    EXPECT_EQ(_responseBodyPreview(GetParam().reply), GetParam().preview);
}

// In the first row the line of one blank does not end the head, as that takes two line ends in a
// row; it is dropped and the lines are joined with semicolons. A body of 200 letters is cut to 160
// plus three dots. Bytes above 127 are read as Latin-1 and written as two UTF-8 bytes, E9 becoming
// C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpeedTestLogForms,
    testing::Values(LogFormRow{"BlankLinesDroppedAndSpacesFolded", "HTTP/1.1 200 OK\r\nA: b\r\n \r\nC: d\r\n\r\n a \t\n b ",
                               "HTTP/1.1 200 OK;A: b;C: d", "a b"},
                    LogFormRow{"PreviewCutAt160", "HTTP/1.1 200 OK\r\n\r\n" + std::string(200, 'p'), "HTTP/1.1 200 OK",
                               std::string(160, 'p') + "..."},
                    LogFormRow{"Latin1ShownAsUtf8", "HTTP/1.1 200 \xE9\r\n\r\n\xFF", "HTTP/1.1 200 \xC3\xA9",
                               "\xC3\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept at namespace scope so that `collect` needs no capture. It outlives a test, so a test clears
// it before use.
std::vector<std::string> parsedLines;
const SpeedTestLogLine collect = [](const std::string& line) { parsedLines.push_back(line); };

TEST(ParseResponseMetrics, GivesTheMetricsOfA2xxReplyAndLogsThem) {
    parsedLines.clear();
    // The figures agree with one another: 125,000,000 bytes are 1,000 megabits, which over 8 s
    // make 125 Mbps, and the body is 45 bytes long as the head says.
    const auto metrics = _parseResponseMetrics(
        "http://10.0.0.1:7890/upload",
        "HTTP/1.1 200 OK\r\nContent-Length: 45\r\n\r\nreceived=125000000 elapsed=8.0s speed=125Mbps", collect);
    EXPECT_EQ(metrics.receivedBytes, 125000000);
    EXPECT_EQ(metrics.serverElapsed, microseconds(8000000));
    EXPECT_EQ(metrics.serverMbps, 125.0);
    ASSERT_EQ(parsedLines.size(), 2u);
    // responseBytes is the size of the whole reply, 39 bytes of head with its separator plus 45 of
    // body. Whole numbers are logged without decimals, 125.0 as 125.
    EXPECT_EQ(parsedLines[0],
              "SpeedTestService: raw response received uri=http://10.0.0.1:7890/upload status=200 "
              "receivedBytes=125000000 contentLength=45 serverElapsedMs=8000 serverMbps=125 responseBytes=84 "
              "headers=HTTP/1.1 200 OK;Content-Length: 45 body=received=125000000 elapsed=8.0s speed=125Mbps");
    // The fallback duration is logged even when the server gave its own elapsed time.
    EXPECT_EQ(parsedLines[1],
              "SpeedTestService: parsed received metrics uri=http://10.0.0.1:7890/upload receivedBytes=125000000 "
              "serverElapsedMs=8000 serverMbps=125 fallbackDurationMs=10000");
}

// `http` says which exception is expected: true for HttpException, false for FormatException.
struct ParseFailureRow {
    const char* name;
    std::string reply;
    bool http;
    std::string message;
};
class ParseResponseMetricsFailure : public testing::TestWithParam<ParseFailureRow> {};

TEST_P(ParseResponseMetricsFailure, NamesWhatIsWrong) {
    const std::string uri = "http://10.0.0.1:7890/upload";
    try {
        _parseResponseMetrics(uri, GetParam().reply, [](const std::string&) {});
        // Reached when nothing was thrown. FAIL() records the failure and returns, so the handlers
        // below do not take it.
        FAIL() << "parsed";
    } catch (const HttpException& e) {
        EXPECT_TRUE(GetParam().http);
        EXPECT_EQ(e.what(), GetParam().message);
        // The uri is carried apart from the message, which does not name it.
        EXPECT_EQ(e.uri(), uri);
    } catch (const FormatException& e) {
        EXPECT_FALSE(GetParam().http);
        EXPECT_EQ(e.what(), GetParam().message);
    }
}

// The first three bodies hold a good count, so the status alone makes them fail. 199 lies just
// below the accepted range, and a first line without a status is reported as null. 204 is accepted
// as a status, so that row gets as far as the empty body and fails for want of a count.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParseResponseMetricsFailure,
    testing::Values(ParseFailureRow{"NotFound", "HTTP/1.1 404 Not Found\r\n\r\nreceived=5", true,
                               "Speed test failed with status 404"},
                    ParseFailureRow{"NoBlankInTheFirstLine", "HTTP/1.1\r\n\r\nreceived=5", true,
                               "Speed test failed with status null"},
                    ParseFailureRow{"Informational", "HTTP/1.1 199 X\r\n\r\nreceived=5", true,
                               "Speed test failed with status 199"},
                    ParseFailureRow{"NoCount", "HTTP/1.1 204 No Content\r\n\r\n", false,
                               "Missing received bytes in response body"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
