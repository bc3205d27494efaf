/*
 * Checks that the reply parser gives the same status and body however the bytes are split, and
 * that it tells a malformed reply from a truncated one. Bytes go in through feed(), which reports
 * whether the reply is complete. finish() tells the parser that the stream has ended, which either
 * completes a body without a length or exposes a reply cut short. A parser is used for one reply,
 * so a new one is made for each input.
 */
#include "app/network/_dio/base/http_response_parser.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumvale;

namespace {

struct ParseCase {
    const char* name;
    std::string wire;
    bool bodyless;
    bool endOfStream;  // the server closes after the bytes
    int status;
    std::string body;
};

class HttpResponseParserCases : public ::testing::TestWithParam<ParseCase> {};

// Fed whole, then one byte at a time: the result must not depend on how the
// bytes arrive.
TEST_P(HttpResponseParserCases, ReadsStatusHeadersAndBodyWhateverTheSplit) {
    const ParseCase& c = GetParam();
    for (const bool byteByByte : {false, true}) {
        HttpResponseParser parser(c.bodyless);
        bool complete = false;
        if (byteByByte) {
            // feed() stands left of || so that it still runs for bytes after completion; the other
            // way round, the GARBAGE after "ok" would never reach the parser. A true result
            // sticks.
            for (char ch : c.wire) complete = parser.feed(std::string_view(&ch, 1)) || complete;
        } else {
            complete = parser.feed(c.wire);
        }
        if (c.endOfStream) {
            // Without a length or chunks the body may still grow, so only finish() can complete
            // it.
            EXPECT_FALSE(complete) << c.name;
            parser.finish();
        }
        ASSERT_TRUE(parser.isComplete()) << c.name;
        EXPECT_EQ(parser.statusCode(), c.status) << c.name;
        EXPECT_EQ(parser.body(), c.body) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpResponseParserCases,
    ::testing::Values(
        ParseCase{"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false, 200, "hello"},
        ParseCase{"chunked with extension and trailer",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\nX-T: 1\r\n\r\n",
                  false, false, 200, "hello"},
        ParseCase{"body up to the end of the stream", "HTTP/1.1 500 Oops\r\n\r\n{\"a\":1}", false, true, 500,
                  "{\"a\":1}"},
        ParseCase{"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", false, false, 204, ""},
        ParseCase{"tunnel reply without length", "HTTP/1.1 200 Connection established\r\n\r\n", true, false, 200, ""},
        ParseCase{"bytes after the reply are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokGARBAGE", false,
                  false, 200, "ok"}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "content-length" becomes
        // content_length. The cast matters because isalnum is undefined for negative char values.
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(HttpResponseParser, KeepsHeaderFieldsInOrderAndFindsThemWithoutCase) {
    HttpResponseParser parser;
    parser.feed("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Type: application/json\r\nSet-Cookie: b=2\r\n"
                "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(parser.isComplete());
    EXPECT_EQ(parser.statusMessage(), "OK");
    EXPECT_EQ(parser.headers().value("content-type"), "application/json");
    // Repeated fields are neither merged nor replaced: two Set-Cookie fields, the type and the
    // length make four, and index 2 is the second cookie.
    ASSERT_EQ(parser.headers().fields().size(), 4u);
    EXPECT_EQ(parser.headers().fields()[2], (HttpHeaders::Field{"Set-Cookie", "b=2"}));
}

TEST(HttpResponseParser, RejectsMalformedAndTruncatedReplies) {
    for (const char* wire : {"HTTP/1.1 2x0 OK\r\n\r\n", "NOTHTTP 200\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}) {
        HttpResponseParser parser;
        EXPECT_THROW(parser.feed(wire), HttpParseError) << wire;
    }
    // These are valid as far as they go, so feed() merely asks for more and the error comes from
    // finish(): the second has 5 of its 10 body bytes.
    for (const char* wire : {"HTTP/1.1 200 OK\r\nContent-Len", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"}) {
        HttpResponseParser parser;
        EXPECT_FALSE(parser.feed(wire));
        EXPECT_THROW(parser.finish(), HttpParseError) << wire;
    }
}

}  // namespace
