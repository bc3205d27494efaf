#pragma once
// JSON as the log masking reads and writes it: member order kept, integers kept apart
// from reals, compact output, and a bounded nesting depth so that masking (which walks
// values recursively) never runs out of stack.
#include "base/json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

namespace logan_json {

// Deeper values are not decoded (the text is then masked as free text) and are refused
// by structured masking.
constexpr int kMaxDepth = 256;

// Thrown by structured masking for a value nested deeper than kMaxDepth.
class NestingTooDeep : public std::runtime_error {
public:
    NestingTooDeep() : std::runtime_error("JSON value nested deeper than 256 levels") {}
};

// The decoded value, or none for malformed JSON or JSON nested deeper than kMaxDepth.
std::optional<base::Json> decode(std::string_view text);

// Compact JSON; text that is not valid UTF-8 is written with U+FFFD in its place.
std::string encode(const base::Json& value);

// The text form of a scalar: a text itself, a number or boolean as JSON writes it.
std::string textForm(const base::Json& value);

// Length of UTF-8 text in UTF-16 code units (malformed bytes count one unit each, as
// they decode to U+FFFD).
std::size_t utf16Length(std::string_view text);

}  // namespace logan_json

}  // namespace lumvale
