/*
 * Runs tables of byte strings through two ways of decoding UTF-8. The stream decoder takes
 * segments, carries a character split between them, and fails on malformed bytes. The replacing
 * decoder takes all bytes at once and puts U+FFFD where they are malformed.
 */
#include "base/text/utf8_stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `name` becomes the test's name suffix, so it must be unique within the table and hold only
// letters, digits or underscores.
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
    // Stops feeding at the first refused segment, so failed() is asked right after the failure.
    for (const auto& segment : c.segments) ok = ok && decoder.feed(segment, out);
    EXPECT_EQ(ok, c.valid);
    if (c.valid) {
        EXPECT_EQ(out, c.text);
        // An unfinished character is no error while feeding: "a\xE4\xB8" is valid and yields "a",
        // and only finish() answers false.
        EXPECT_EQ(decoder.finish(), c.clean);
    } else {
        EXPECT_TRUE(decoder.failed());
    }
}

// The refused values sit at the edges: ED A0 80 would be U+D800, the first surrogate, and F4 90 80
// 80 would be U+110000, one past the last code point.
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

struct ReplacingCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class Utf8Replacing : public ::testing::TestWithParam<ReplacingCase> {};

TEST_P(Utf8Replacing, GivesOneReplacementPerMaximalSubpart) {
    EXPECT_EQ(base::decodeUtf8Replacing(GetParam().bytes), QString::fromStdU16String(GetParam().text));
}

// In StandardExample F1 80 80, E1 80 and C2 are each a cut-off sequence, hence three U+FFFD before
// "b". The literal is split there because "\xC2b" would read b as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Replacing,
    ::testing::Values(ReplacingCase{"Valid", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u00E9\u4E2D\U0001F600"},
                      ReplacingCase{"CutAtEnd", "a\xE4\xB8", u"a\uFFFD"},
                      ReplacingCase{"CutBeforeLineEnd", "\xE4\xB8\n\xE4\xB8\xAD", u"\uFFFD\n\u4E2D"},
                      // The Unicode Standard's own example of maximal subparts.
                      ReplacingCase{"StandardExample", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
                                    u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
                      // Bytes that no well-formed sequence holds at their place are one each.
                      ReplacingCase{"OverlongAndSurrogate", "\xC0\xAF\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                      ReplacingCase{"AboveMax", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8StreamDecoder, CountsUtf16Units) {
    // One unit each for "a" and U+4E2D, two for the surrogate pair of U+1F600.
    EXPECT_EQ(base::Utf8StreamDecoder::utf16Length("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), 4u);
}

}  // namespace
