/*
 * Holds the JSON form and the time arithmetic of pending codes and expiry notices. Each type has
 * one member table that drives both `fromJson` and `toJson`, so a key, its field and its reader
 * are changed in one place. The readers named in the tables decide how a missing or odd value is
 * taken, and `parseDefaultExpirationMinutes` serves the cached form as well as values taken
 * straight from a reply.
 */
#include "app/pages/device/device_detail/device_access_code_model.h"

#include "app/network/_models/model_json.h"
#include "app/pages/device/device_model_json.h"
#include "app/utils/text_util.h"

#include <chrono>
#include <tuple>

namespace lumvale {

namespace {

using base::Json;
using model_json::member;

// Only a JSON boolean true counts; a missing key, the number 1 or the text "true" reads as false.
bool isTrue(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    return m != nullptr && m->is_boolean() && m->get<bool>();
}

// A missing key and an unusable value both end as none, so bad minutes do not make the whole code
// unreadable.
std::optional<std::int64_t> defaultMinutes(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    return m == nullptr ? std::nullopt : DeviceAccessCodeModel::parseDefaultExpirationMinutes(*m);
}

// Written in this order, which is also the cache's.
constexpr auto kCodeMembers = std::tuple{
    member("code", &DeviceAccessCodeModel::code, &device_json::textFormOrEmpty),
    member("clientName", &DeviceAccessCodeModel::clientName, &device_json::textFormOrEmpty),
    member("expiresAtMs", &DeviceAccessCodeModel::expiresAtMs, &device_json::truncatedNumberOrZero),
    member("defaultExpirationMinutes", &DeviceAccessCodeModel::defaultExpirationMinutes, &defaultMinutes)
        .omittedWhenAbsent(),
    member("initialLifetimeSeconds", &DeviceAccessCodeModel::initialLifetimeSeconds, &device_json::truncatedNumber)
        .omittedWhenAbsent(),
    member("wasRenamed", &DeviceAccessCodeModel::wasRenamed, &isTrue),
    member("hasServerName", &DeviceAccessCodeModel::hasServerName, &isTrue),
};

constexpr auto kNoticeMembers = std::tuple{
    member("code", &DeviceAccessCodeExpiryNotice::code, &device_json::textFormOrEmpty),
    member("clientAlias", &DeviceAccessCodeExpiryNotice::clientAlias, &device_json::textFormOrEmpty),
    member("expiredAtMs", &DeviceAccessCodeExpiryNotice::expiredAtMs, &device_json::truncatedNumberOrZero),
};

}  // namespace

DeviceAccessCodeModel DeviceAccessCodeModel::fromJson(const Json& json) {
    return model_json::readObject(json, "accessCode", kCodeMembers);
}

Json DeviceAccessCodeModel::toJson() const { return model_json::writeMembers(*this, kCodeMembers); }

std::int64_t DeviceAccessCodeModel::remainingSeconds(base::Clock::WallTime now) const {
    const std::int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // This check makes the difference below positive, which the unsigned subtraction relies on.
    if (expiresAtMs <= nowMs) return 0;
    // An expiry read from outside may be anywhere in the 64-bit range: the positive
    // difference always fits in 64 unsigned bits, the signed one may not.
    const std::uint64_t leftMs = static_cast<std::uint64_t>(expiresAtMs) - static_cast<std::uint64_t>(nowMs);
    // Adds one for a started second instead of adding 999 first, which could wrap near the top of
    // the range: 1500 ms gives 1 + 1 = 2, 2000 ms gives 2.
    return static_cast<std::int64_t>(leftMs / 1000 + (leftMs % 1000 != 0 ? 1 : 0));
}

std::optional<std::int64_t> DeviceAccessCodeModel::parseDefaultExpirationMinutes(const Json& value) {
    if (value.is_null()) return std::nullopt;
    const std::optional<std::int64_t> minutes = text_util::parseDecimalInt64(model_json::textOf(value));
    if (!minutes || *minutes < 1) return std::nullopt;
    return minutes;
}

// Sets both flags along with the name, since they describe where the name is held; the code,
// expiry and lifetimes stay as they were.
DeviceAccessCodeModel DeviceAccessCodeModel::copyWith(std::string newClientName) const {
    DeviceAccessCodeModel copy = *this;
    copy.clientName = std::move(newClientName);
    copy.wasRenamed = true;
    copy.hasServerName = true;
    return copy;
}

DeviceAccessCodeExpiryNotice DeviceAccessCodeExpiryNotice::fromJson(const Json& json) {
    return model_json::readObject(json, "expiredAccessCode", kNoticeMembers);
}

Json DeviceAccessCodeExpiryNotice::toJson() const { return model_json::writeMembers(*this, kNoticeMembers); }

}  // namespace lumvale
