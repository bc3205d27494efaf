/*
 * Turns a finished DNS-leak result into a stored JSON record and back. Writing copies the fields
 * as they are, while reading is strict: a wrong version, verdict, time or probe count gives no
 * result at all, whereas a bad resolver entry is only left out. Reading ends with the same recency
 * test that callers can run on a result in memory, so a restored result meets the same conditions
 * as one that passes there.
 */
#include "app/pages/connection/dns_leak_test/models/dns_leak_remembered_result.h"

#include "app/network/_models/model_json.h"

#include <QDateTime>

namespace lumvale {

namespace {

std::int64_t millisecondsSinceEpoch(base::Clock::WallTime time) {
    // Floor rounds towards the past on both sides of the epoch: 1.7 ms gives 1 and -0.5 ms gives
    // -1, where a plain cast would give 0.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::optional<std::int64_t> integerMember(const base::Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    return dnsLeakIntegerOf(*found);
}

// A count of milliseconds that the wall clock can hold (a stored text may be
// any integer).
bool isWallTime(std::int64_t ms) {
    // The limit is taken in milliseconds because converting a larger count to the clock's own unit
    // would overflow. A clock counting 64-bit nanoseconds, for example, holds about 9.22e12 ms
    // either way.
    const auto max = std::chrono::duration_cast<std::chrono::milliseconds>(base::Clock::WallTime::duration::max());
    return ms <= max.count() && ms >= -max.count();
}

bool hasVerdict(DnsLeakVerdict verdict) {
    return verdict == DnsLeakVerdict::safe || verdict == DnsLeakVerdict::leaked;
}

// Absent or null is an empty list; entries that are not objects are skipped and
// records without an address dropped.
std::vector<DnsLeakIpInfo> resolversOf(const base::Json& record) {
    std::vector<DnsLeakIpInfo> resolvers;
    const auto found = record.find("resolvers");
    if (found == record.end() || !found->is_array()) return resolvers;
    for (const base::Json& entry : *found) {
        if (!entry.is_object()) continue;
        DnsLeakIpInfo info = DnsLeakIpInfo::fromJson(entry);
        // The entry is parsed first, since its address is known only afterwards.
        if (!info.ip.empty()) resolvers.push_back(std::move(info));
    }
    return resolvers;
}

}  // namespace

bool DnsLeakRememberedResult::isRecent(base::Clock::WallTime now) const {
    // The age limit is inclusive: a result completed at 10:00:00.000 still passes at 11:00:00.000
    // and fails one millisecond later.
    return !resolvers.empty() && !finishedAtText.empty() && hasVerdict(verdict) && probeCount > 0 &&
           matchedProbeCount >= 0 && now - completedAt <= kLifetime;
}

base::Json DnsLeakRememberedResult::toRecord(const std::optional<std::string>& networkId,
                                             const std::string& vpnState) const {
    base::Json record = base::Json::object();
    record["schemaVersion"] = kSchemaVersion;
    // Without a network the key is still written, with a null value.
    record["networkId"] = networkId ? base::Json(*networkId) : base::Json(nullptr);
    record["cacheScope"] = cacheScope;
    record["vpnState"] = vpnState;
    // The part below a millisecond is lost here, so a restored completion time can be slightly
    // earlier than the remembered one.
    record["completedAtMillisecondsSinceEpoch"] = millisecondsSinceEpoch(completedAt);
    record["finishedAtText"] = finishedAtText;
    record["verdict"] = std::string(dnsLeakVerdictName(verdict));
    record["probeCount"] = probeCount;
    record["matchedProbeCount"] = matchedProbeCount;
    base::Json list = base::Json::array();
    for (const DnsLeakIpInfo& resolver : resolvers) list.push_back(resolver.toJson());
    record["resolvers"] = std::move(list);
    return record;
}

std::optional<DnsLeakRememberedResult> DnsLeakRememberedResult::fromRecord(const base::Json& record,
                                                                           const std::string& cacheScope,
                                                                           base::Clock::WallTime now) {
    if (!record.is_object()) return std::nullopt;
    // An empty optional is unequal to any number, so a record without a version is refused by the
    // same comparison.
    if (integerMember(record, "schemaVersion") != kSchemaVersion) return std::nullopt;
    const auto verdict = record.contains("verdict") ? dnsLeakVerdictNamed(record["verdict"]) : std::nullopt;
    if (!verdict || !hasVerdict(*verdict)) return std::nullopt;
    const auto finishedAt = record.find("finishedAtText");
    // Null is refused before the conversion to text, so the empty check further down only has to
    // deal with real values.
    if (finishedAt == record.end() || finishedAt->is_null()) return std::nullopt;
    const std::string finishedAtText = model_json::textOf(*finishedAt);
    const auto completedAtMs = integerMember(record, "completedAtMillisecondsSinceEpoch");
    const auto probes = integerMember(record, "probeCount");
    const auto matched = integerMember(record, "matchedProbeCount");
    // Each optional is tested before it is read, and the time's range before it becomes a WallTime
    // below. With 5 probes, 0 to 5 matches are accepted and 6 are refused.
    if (finishedAtText.empty() || !completedAtMs || !isWallTime(*completedAtMs) || !probes || *probes <= 0 || !matched || *matched < 0 ||
        *matched > *probes) {
        return std::nullopt;
    }
    // The values are matched to the fields by position, so this list must follow the declaration
    // order in the struct.
    DnsLeakRememberedResult result{cacheScope,
                                   base::Clock::WallTime(std::chrono::milliseconds(*completedAtMs)),
                                   resolversOf(record),
                                   finishedAtText,
                                   *verdict,
                                   *probes,
                                   *matched};
    // This also refuses a record whose resolver list came out empty.
    if (!result.isRecent(now)) return std::nullopt;
    return result;
}

std::string DnsLeakRememberedResult::formatFinishedAt(base::Clock::WallTime time) {
    // Seconds are cut off, not rounded: 14:05:59 reads "14:05".
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(time))
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        .toStdString();
}

}  // namespace lumvale
