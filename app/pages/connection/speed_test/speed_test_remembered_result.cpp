/*
 * Converts a remembered speed-test result to and from its stored JSON record and judges how old it
 * is. Reading is strict about the version and the completion time but lenient about the texts,
 * which become empty when absent. A caller therefore checks recency after reading, and that check
 * turns away a result without its speed or finishing text.
 */
#include "app/pages/connection/speed_test/speed_test_remembered_result.h"

#include "app/network/_models/model_json.h"

#include <QDateTime>

#include <charconv>

namespace lumvale {

namespace {

std::int64_t millisecondsSinceEpoch(base::Clock::WallTime time) {
    // Floors instead of truncating, so a time before the epoch also rounds to the earlier
    // millisecond.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// A JSON integer, or a text that is one whole decimal integer.
std::optional<std::int64_t> integerOf(const base::Json& value) {
    if (value.is_number_integer()) return model_json::asInt64(value);
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Parsing stops at the first unusable character, so the end must be the text's end: "12x" is
    // refused although 12 was read.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return parsed;
}

// Absent or null: empty; anything else as its text.
std::string textMember(const base::Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) return "";
    return model_json::textOf(*found);
}

// A count of milliseconds that the wall clock can hold.
bool isWallTime(std::int64_t ms) {
    // Bounds the count before it becomes a wall time, where a huge stored number could overflow
    // the clock's unit.
    const auto max = std::chrono::duration_cast<std::chrono::milliseconds>(base::Clock::WallTime::duration::max());
    return ms <= max.count() && ms >= -max.count();
}

}  // namespace

bool SpeedTestRememberedResult::isRecent(base::Clock::WallTime now) const {
    // Both limits are inclusive: an age of 3,600,000 ms still counts and 3,600,001 ms does not. An
    // empty latency text does not matter here.
    return !speedText.empty() && !finishedAtText.empty() && now - completedAt <= kLifetime &&
           completedAt - now <= kFutureSkew;
}

base::Json SpeedTestRememberedResult::toRecord() const {
    base::Json record = base::Json::object();
    record["resultVersion"] = kResultVersion;
    record["networkId"] = networkId ? base::Json(*networkId) : base::Json(nullptr);
    record["completedAtMillisecondsSinceEpoch"] = millisecondsSinceEpoch(completedAt);
    record["speedMbpsText"] = speedText;
    record["latencyMsText"] = latencyText;
    record["finishedAtText"] = finishedAtText;
    return record;
}

std::optional<SpeedTestRememberedResult> SpeedTestRememberedResult::fromRecord(
    const base::Json& record, const std::optional<std::string>& networkId) {
    if (!record.is_object()) return std::nullopt;
    const auto version = record.find("resultVersion");
    // The type is tested before the value, so a version stored as the text "2" or as 2.0 is
    // refused.
    if (version == record.end() || !version->is_number_integer() || model_json::asInt64(*version) != kResultVersion) {
        return std::nullopt;
    }
    const auto completed = record.find("completedAtMillisecondsSinceEpoch");
    const std::optional<std::int64_t> completedMs = completed == record.end() ? std::nullopt : integerOf(*completed);
    if (!completedMs || !isWallTime(*completedMs)) return std::nullopt;
    // The result carries the caller's network id; the one inside the record is not read or
    // compared.
    return SpeedTestRememberedResult{networkId, base::Clock::WallTime(std::chrono::milliseconds(*completedMs)),
                                     textMember(record, "speedMbpsText"), textMember(record, "latencyMsText"),
                                     textMember(record, "finishedAtText")};
}

std::string SpeedTestRememberedResult::formatFinishedAt(base::Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(time))
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        .toStdString();
}

}  // namespace lumvale
