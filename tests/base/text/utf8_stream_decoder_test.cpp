#include "base/text/utf8_stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> segments;
    bool valid;
    std::string text;  // what came out (of a valid stream)
    bool clean;        // ends on a whole character
};

class Utf8StreamDecoderTest : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8StreamDecoderTest, DecodesAcrossSegments) {
    const Case& c = GetParam();
    base::Utf8StreamDecoder decoder;
    std::string out;
    bool ok = true;
    for (const auto& segment : c.segments) ok = ok && decoder.feed(segment, out);
    EXPECT_EQ(ok, c.valid);
    if (c.valid) {
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(decoder.finish(), c.clean);
    } else {
        EXPECT_TRUE(decoder.failed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8StreamDecoderTest,
    ::testing::Values(
        Case{"Ascii", {"ab", "c"}, true, "abc", true},
        Case{"ThreeByteSplitAfterLead", {"a\xE4", "\xB8\xAD"}, true, "a\xE4\xB8\xAD", true},
        Case{"FourByteSplitByteByByte", {"\xF0", "\x9F", "\x98", "\x80"}, true, "\xF0\x9F\x98\x80", true},
        Case{"UnfinishedAtEnd", {"a\xE4\xB8"}, true, "a", false},
        Case{"Overlong", {"\xC0\xAF"}, false, "", false},
        Case{"OverlongThreeByteSplit", {"\xE0", "\x80\x80"}, false, "", false},
        Case{"Surrogate", {"\xED\xA0\x80"}, false, "", false},
        Case{"AboveMax", {"\xF4\x90\x80\x80"}, false, "", false},
        Case{"LoneContinuation", {"a", "\x80"}, false, "", false},
        Case{"BrokenContinuationAcrossSegments", {"\xE4\xB8", "a"}, false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8StreamDecoder, CountsUtf16Units) {
    EXPECT_EQ(base::Utf8StreamDecoder::utf16Length("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), 4u);
}

}  // namespace
