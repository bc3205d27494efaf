#pragma once
// Keeps the polls that screens repeat every few seconds from writing the same
// blocks again and again: a poll's request block is written the first time that
// exact request is seen, its response or error block only when the result differs
// from the poll's previous one. Remembers digests, never bodies. One per HTTP
// recorder. UI thread only; not guaranteed: a poll whose key fell out of the table
// is written again.
#include "base/insertion_ordered_map.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganHttpPollDeduplicator {
public:
    static constexpr std::size_t kMaxEntries = 128;

    bool shouldWriteRequest(const std::string& key);
    bool shouldWriteResult(const std::string& key, const std::optional<std::string>& body,
                           const std::optional<std::string>& errorType, std::string_view kind,
                           std::optional<int> status);

    // The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
    static std::string digest(std::string_view text);

private:
    // Puts `value` under `key` as the newest entry; true when it is new or changed.
    bool _remember(const std::string& key, const std::string& value);

    base::InsertionOrderedMap<std::string, std::string> _entries;
};

}  // namespace lumvale
