#pragma once
// Reading the tunnel engine's "get" text: "key=value" lines, and the error the
// engine reports in it. Every reader of that text goes through these, so that
// they agree on what a line and an error are.
//
// Thread rule: plain functions over their arguments, any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

struct EngineReadbackLine {
    std::string key;
    std::string value;
};

// The "key=value" lines of `text` in order, key and value trimmed; lines
// without "=" or starting with it (after leading blanks) are skipped.
std::vector<EngineReadbackLine> engineReadbackLines(std::string_view text);

// The engine's error: the number of the first "errno=<digits>" line whose number
// is not 0, without leading zeros; none when there is none. A line whose value
// is not a decimal number reports nothing.
std::optional<std::string> runtimeErrorCode(std::string_view text);

}  // namespace lumvale
