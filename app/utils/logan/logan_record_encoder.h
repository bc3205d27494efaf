#pragma once
// The line of one queued record as the log file holds it: masked, tag cleaned,
// continuation lines that look like a record start indented, cut to a limit
// without splitting a UTF-8 sequence. Runs in the writer's worker.
#include "base/json.h"

#include <cstdint>
#include <string>

namespace lumvale {

// The queue record members, as the writer queues them.
namespace logan_record {
inline constexpr const char* kMessage = "message";
inline constexpr const char* kType = "type";
inline constexpr const char* kTag = "tag";
inline constexpr const char* kTime = "time";
inline constexpr const char* kSequence = "sequence";
inline constexpr const char* kSize = "size";
inline constexpr const char* kCritical = "critical";
inline constexpr const char* kPreserveRaw = "preserveRaw";
}  // namespace logan_record

// The UTF-8 bytes of `record`'s line, at most `limit` bytes (65,536 for every
// record but an HTTP network record). Throws for a record of the wrong shape.
std::string encodeLogRecord(const base::Json& record, std::int64_t limit);

}  // namespace lumvale
