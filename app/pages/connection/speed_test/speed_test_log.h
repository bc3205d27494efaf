#pragma once
// The speed test's log lines: the network log under the tag "SpeedTest", and how
// they write a text that may be absent. Thread rule: any thread the log accepts.
#include <optional>
#include <string>

namespace lumvale::speed_test_log {

// Writes one line of the speed test to the network log.
void write(const std::string& line);

// The text, or "null" when there is none.
inline std::string orNull(const std::optional<std::string>& text) { return text ? *text : "null"; }

}  // namespace lumvale::speed_test_log
