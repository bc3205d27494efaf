/*
 * Feeds reply text in segments to the P2P reply reader and checks which JSON objects, log lines
 * and outcomes come back. Fed keeps what the reader's two callbacks deliver, and a table of cases
 * drives it through split, joined, blank and malformed replies. Three further tests cover invalid
 * UTF-8 and the receive limit, which counts text still waiting and not text already consumed as
 * complete lines.
 */
#include "app/awg/p2p/p2p_reply_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumvale::P2PReplyReader;

struct Fed {
    // The lists are declared before the reader, so they exist before its callbacks can write to
    // them and are destroyed after it. The callbacks hold this object's address, so a Fed must
    // stay where it was built.
    std::vector<base::Json> objects;
    std::vector<std::string> logs;
    P2PReplyReader reader{[this](base::Json o) { objects.push_back(std::move(o)); },
                          [this](const std::string& line) { logs.push_back(line); }};

    P2PReplyReader::Outcome feed(const std::vector<std::string>& segments) {
        auto outcome = P2PReplyReader::Outcome::ok;
        for (const auto& s : segments) {
            outcome = reader.feed(s, 7);
            // Stops at the first failure, so a later segment cannot replace the outcome under
            // test.
            if (outcome != P2PReplyReader::Outcome::ok) break;
        }
        return outcome;
    }
};

struct Case {
    const char* name;
    std::vector<std::string> segments;
    std::vector<std::string> apis;  // "api" of each object delivered, in order
    std::vector<std::string> logs;
    // Characters still waiting after the last segment. In the trailing text case 13 remain: 11 for
    // the object and 2 for the space and the x, because no line feed has ended that line.
    std::size_t buffered;
};

class P2PReplyReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(P2PReplyReaderTest, SplitsAndDecodesReplies) {
    const Case& c = GetParam();
    Fed fed;
    EXPECT_EQ(fed.feed(c.segments), P2PReplyReader::Outcome::ok);
    std::vector<std::string> apis;
    for (const auto& o : fed.objects) apis.push_back(o.value("api", ""));
    EXPECT_EQ(apis, c.apis);
    EXPECT_EQ(fed.logs, c.logs);
    EXPECT_EQ(fed.reader.bufferedChars(), c.buffered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, P2PReplyReaderTest,
    ::testing::Values(
        Case{"SplitMidKey", {"{\"api\":\"/get/network/ack\",\"serverPub", "licIP\":\"1.2.3.4\"}\n"},
             {"/get/network/ack"}, {}, 0},
        Case{"NoFinalLineFeed", {"{\"api\":\"/request/ping/ack\",", "\"peerStatus\":true}"}, {"/request/ping/ack"}, {}, 0},
        Case{"TwoRepliesOneSegment", {"{\"api\":\"old/ack\"}\n{\"api\":\"/request/ping/ack\"}\n"},
             {"old/ack", "/request/ping/ack"}, {}, 0},
        Case{"BlankLinesAndSpacesIgnored", {"\n  \r\n  {\"api\":\"a\"}  \n\n"}, {"a"}, {}, 0},
        Case{"BraceInsideStringDoesNotEndIt", {"{\"api\":\"x\",\"t\":\"}{\\\"\"", "}"}, {"x"}, {}, 0},
        Case{"NonJsonLine", {"hello world\n{\"api\":\"a\"}\n"}, {"a"},
             {"P2P TCP event=invalidFrame requestId=7 chars=11 reason=invalidJson"}, 0},
        Case{"NonObjectJson", {"42\n"}, {}, {"P2P TCP event=invalidFrame requestId=7 chars=2 reason=nonObjectJson"}, 0},
        Case{"BareNumberWithoutLineFeedCounts", {"42"}, {}, {"P2P TCP event=invalidFrame requestId=7 chars=2 reason=nonObjectJson"}, 0},
        Case{"TrailingTextWaitsForLineFeed", {"{\"api\":\"a\"} x"}, {}, {}, 13},
        Case{"MultiByteSplitAcrossSegments", {"{\"api\":\"\xE4", "\xB8\xAD\"}"}, {"\xE4\xB8\xAD"}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(P2PReplyReader, InvalidUtf8IsADecodeError) {
    Fed fed;
    EXPECT_EQ(fed.feed({"{\"api\":\"", "\xFF\"}\n"}), P2PReplyReader::Outcome::decodeError);
    EXPECT_TRUE(fed.objects.empty());
}

TEST(P2PReplyReader, UnconsumedTextBeyondTheLimitFails) {
    Fed fed;
    const std::string chunk(65536, 'x');
    auto outcome = P2PReplyReader::Outcome::ok;
    std::size_t fedChars = 0;
    // The chunks hold no line feed, so nothing is consumed. The loop still feeds one chunk when
    // fedChars equals the limit, and the bound ends it if the reader does not fail then.
    while (outcome == P2PReplyReader::Outcome::ok && fedChars <= P2PReplyReader::kReceiveLimit) {
        outcome = fed.reader.feed(chunk, 1);
        fedChars += chunk.size();
    }
    EXPECT_EQ(outcome, P2PReplyReader::Outcome::receiveBufferLimit);
    EXPECT_EQ(fedChars, P2PReplyReader::kReceiveLimit + chunk.size());  // exactly the limit is still fine
}

TEST(P2PReplyReader, CompleteLinesAreConsumedBeforeTheLimitCounts) {
    Fed fed;
    const std::string line = "{\"api\":\"a\",\"pad\":\"" + std::string(1000, 'p') + "\"}\n";
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(fed.reader.feed(line, 1), P2PReplyReader::Outcome::ok);
    EXPECT_EQ(fed.objects.size(), 2000u);
}

}  // namespace
