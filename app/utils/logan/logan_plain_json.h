#pragma once
// JSON texts written plainly, read as a list of tokens without building a value.
//
// The log masks the JSON bodies of every HTTP text block it writes; decoding each into a
// document only to walk it and encode it again cost more than the masking itself. Most
// bodies are plain: strings without escapes, integers, literals, few levels. For such a
// text the tokens say everything the decoded document would: the same members in the same
// order, the same texts, the same numbers, so a walk over them can write exactly what
// encoding the decoded document would write.
//
// A text is plain when the JSON library would decode it (an object or array, nothing but
// blanks around it; the library ends the text at a NUL byte outside a string) and besides:
// no string holds "\" or a control character, every number is an integer of at most 18
// digits without a leading zero or "-0", no object has two members with the same key, and
// it is nested at most kMaxDepth deep. Any other text is
// refused, valid JSON or not: the caller decodes it with the library. A text that breaks
// the grammar before anything not plain is met is known not to be JSON: a request body
// that runs on into the next lines of its block is the common case.
//
// Pure functions; no state is shared between calls or threads.
#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumvale {

namespace logan_plain_json {

constexpr int kMaxDepth = 64;

enum class Kind : std::uint8_t { objectBegin, objectEnd, arrayBegin, arrayEnd, key, string, integer, literal };

struct Token {
    Kind kind;
    // The token's bytes in the text: a key or string without its quotes.
    std::uint32_t begin;
    std::uint32_t end;
    // For objectBegin and arrayBegin, the index of the matching end token; for the others
    // their own index.
    std::uint32_t close;

    std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
};

enum class Verdict : std::uint8_t {
    plain,      // the tokens are the text's
    notJson,    // the library would refuse the text: it breaks JSON's grammar where all before was plain
    undecided,  // not plain; only the library can tell
};

struct Reading {
    Verdict verdict;
    std::vector<Token> tokens;  // in order; only for a plain text
};

Reading read(std::string_view text);

// The end of the plain integer at `at` (at most 18 digits, no leading zero, no "-0", no
// fraction or exponent after it), or std::string_view::npos.
std::size_t integerEnd(std::string_view text, std::size_t at);
// A plain integer's value as the JSON library decodes it: a negative one signed, any
// other unsigned.
base::Json integerJson(std::string_view integer);

}  // namespace logan_plain_json

}  // namespace lumvale
