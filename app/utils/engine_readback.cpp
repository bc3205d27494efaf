/*
 * Splits the engine's text into key and value lines, then searches those lines for the first
 * non-zero error number.
 */
#include "app/utils/engine_readback.h"

#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

std::vector<EngineReadbackLine> engineReadbackLines(std::string_view text) {
    std::vector<EngineReadbackLine> lines;
    for (const std::string_view raw : text_util::split(text, '\n')) {
        const std::string line = text_util::trimmed(raw);
        const std::size_t equals = line.find('=');
        // The line is already trimmed, so position 0 means an empty key. Only the first "="
        // separates: "a=b=c" gives the value "b=c".
        if (equals == std::string::npos || equals == 0) continue;
        lines.push_back({text_util::trimmed(std::string_view(line).substr(0, equals)),
                         text_util::trimmed(std::string_view(line).substr(equals + 1))});
    }
    return lines;
}

std::optional<std::string> runtimeErrorCode(std::string_view text) {
    for (const EngineReadbackLine& line : engineReadbackLines(text)) {
        if (line.key != "errno") continue;
        std::string_view digits = line.value;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // "007" becomes "7"; for "0" the search finds nothing, min takes the full size, and the
        // emptied text lets the loop go on.
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        if (!digits.empty()) return std::string(digits);
    }
    return std::nullopt;
}

}  // namespace lumvale
