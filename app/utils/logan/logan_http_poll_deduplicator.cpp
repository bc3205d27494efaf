/*
 * Tells whether a poll's request or result is worth writing by comparing it with what was last
 * remembered under its key.
 */
#include "app/utils/logan/logan_http_poll_deduplicator.h"

#include "app/utils/text_util.h"

namespace lumvale {

bool LoganHttpPollDeduplicator::shouldWriteRequest(const std::string& key) { return _remember("request|" + key, "seen"); }

bool LoganHttpPollDeduplicator::shouldWriteResult(const std::string& key, const std::optional<std::string>& body,
                                                  const std::optional<std::string>& errorType, std::string_view kind,
                                                  std::optional<int> status) {
    // A missing body becomes "<empty>", so it differs from a body that is present but empty.
    const std::string result = std::string(kind) + "|" + (status ? std::to_string(*status) : "") + "|" +
                               errorType.value_or("") + "|" + body.value_or("<empty>");
    return _remember("result|" + key, digest(result));
}

std::string LoganHttpPollDeduplicator::digest(std::string_view text) { return text_util::sha256Hex(text); }

bool LoganHttpPollDeduplicator::_remember(const std::string& key, const std::string& value) {
    // Taking before putting makes a repeated poll the newest entry, so the one dropped is the one
    // unseen longest. Requests and results share the limit.
    const std::optional<std::string> previous = _entries.take(key);
    _entries.put(key, value);
    while (_entries.size() > kMaxEntries) _entries.takeOldest();
    return !previous || *previous != value;
}

}  // namespace lumvale
