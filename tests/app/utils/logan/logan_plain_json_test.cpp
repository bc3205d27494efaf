/*
 * Reads JSON texts with logan_plain_json and holds the result against the library's own parser.
 * The parameterised test checks the verdict first, then lets that verdict decide what the library
 * must say: a notJson text must fail to parse, and the tokens of a plain text, written back by
 * fromTokens, must equal the library's dump. For an undecided text the verdict alone is checked,
 * since the library may accept it.
 */
#include "app/utils/logan/logan_plain_json.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace lumvale;
using logan_plain_json::Kind;
using logan_plain_json::Verdict;

namespace {

struct PlainJsonCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char* name;
    // A std::string rather than a C string, because some texts hold a NUL that must reach the
    // reader with what follows it.
    std::string text;
    Verdict verdict;
};

// GoogleTest prints a failing parameter through this operator; without it the output would be the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PlainJsonCase& c) { return out << c.name; }

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// Compact JSON written back from the tokens, as the library writes a decoded document: a
// plain text's tokens must say all that the document says.
std::string fromTokens(std::string_view text, const std::vector<logan_plain_json::Token>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const logan_plain_json::Token& token = tokens[i];
        const bool closes = token.kind == Kind::objectEnd || token.kind == Kind::arrayEnd;
        const bool afterOpen = i > 0 && (tokens[i - 1].kind == Kind::objectBegin || tokens[i - 1].kind == Kind::arrayBegin);
        const bool afterKey = i > 0 && tokens[i - 1].kind == Kind::key;
        // A comma goes before a token unless it is the first, closes a container, or follows an
        // opening bracket or a key. For {"a":1,"b":"x"} that leaves one comma, before the key b.
        if (i > 0 && !closes && !afterOpen && !afterKey) out += ',';
        switch (token.kind) {
            case Kind::key: out += '"' + std::string(token.in(text)) + "\":"; break;
            case Kind::string: out += '"' + std::string(token.in(text)) + '"'; break;
            default: out += token.in(text); break;
        }
    }
    return out;
}

class PlainJsonReading : public testing::TestWithParam<PlainJsonCase> {};

TEST_P(PlainJsonReading, GivesTheVerdictTheLibraryAgreesWith) {
    const PlainJsonCase& c = GetParam();
    const logan_plain_json::Reading reading = logan_plain_json::read(c.text);
    ASSERT_EQ(reading.verdict, c.verdict);
    const std::optional<base::Json> decoded = base::json::parse(c.text);
    if (c.verdict == Verdict::notJson) {
        EXPECT_FALSE(decoded);
    }
    if (c.verdict == Verdict::plain) {
        ASSERT_TRUE(decoded);
        EXPECT_EQ(fromTokens(c.text, reading.tokens), decoded->dump());
    }
}

// The cases sit in pairs around the reader's bounds: 18 digits are plain and 19 undecided, 64
// levels are plain and 65 undecided. A NUL after a finished value ends the text, but inside a list
// it makes the text notJson. The NUL is appended as a char because building a std::string from a
// literal stops at the first one.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainJsonReading,
    testing::Values(
        PlainJsonCase{"Members", R"({"a":1,"b":"x"})", Verdict::plain},
        PlainJsonCase{"EveryKindNested", R"( {"a" : [1, -2, true, false, null, "x", {}], "b": {"c": []}} )", Verdict::plain},
        PlainJsonCase{"EighteenDigits", "[123456789012345678,-123456789012345678]", Verdict::plain},
        PlainJsonCase{"Utf8Text", "{\"caf\xc3\xa9\":\"\xf0\x9f\x98\x80\"}", Verdict::plain},
        PlainJsonCase{"EndedByNul", std::string("{\"a\":1}  ") + '\0' + "junk", Verdict::plain},
        PlainJsonCase{"SixtyFourLevels", nested(64), Verdict::plain},
        PlainJsonCase{"TextAfterTheValue", "{\"a\":1}\n*** Response ***", Verdict::notJson},
        PlainJsonCase{"TrailingCommaInMap", R"({"a":1,})", Verdict::notJson},
        PlainJsonCase{"TrailingCommaInList", "[1,]", Verdict::notJson},
        PlainJsonCase{"MissingColon", R"({"a" 1})", Verdict::notJson},
        PlainJsonCase{"MisspeltLiteral", R"({"a":tru})", Verdict::notJson},
        PlainJsonCase{"MissingComma", "[1 2]", Verdict::notJson},
        PlainJsonCase{"Unclosed", R"({"a":1)", Verdict::notJson},
        PlainJsonCase{"NulInsideAList", std::string("[1") + '\0' + "]", Verdict::notJson},
        PlainJsonCase{"TopLevelText", R"("text")", Verdict::undecided},
        PlainJsonCase{"Escape", R"({"a":"x\ny"})", Verdict::undecided},
        PlainJsonCase{"Real", R"({"a":1.5})", Verdict::undecided},
        PlainJsonCase{"Exponent", R"({"a":1e3})", Verdict::undecided},
        PlainJsonCase{"MinusZero", R"({"a":-0})", Verdict::undecided},
        PlainJsonCase{"LeadingZero", R"({"a":01})", Verdict::undecided},
        PlainJsonCase{"NineteenDigits", "[1234567890123456789]", Verdict::undecided},
        PlainJsonCase{"RepeatedKey", R"({"a":1,"a":2})", Verdict::undecided},
        PlainJsonCase{"ByteOrderMark", "\xEF\xBB\xBF{}", Verdict::undecided},
        PlainJsonCase{"InvalidUtf8", "{\"a\":\"\xff\"}", Verdict::undecided},
        PlainJsonCase{"EncodedSurrogate", "{\"a\":\"\xed\xa0\x80\"}", Verdict::undecided},
        PlainJsonCase{"RawTab", "{\"a\":\"x\ty\"}", Verdict::undecided},
        PlainJsonCase{"SixtyFiveLevels", nested(65), Verdict::undecided}),
    [](const testing::TestParamInfo<PlainJsonCase>& info) { return std::string(info.param.name); });

}  // namespace
