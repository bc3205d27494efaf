/*
 * Converts a picture entry between its stored text and its fields, and takes the picture address
 * out of a cloud reply. Addresses that are read pass through pictureAddress, while write stores
 * what it is given. Unusable input gives an empty optional for the part concerned, so an entry
 * with a bad "url" can still yield its expiry.
 */
#include "app/controller/device_image_entry.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>

namespace lumvale {

namespace {

using WallTime = base::Clock::WallTime;
using std::chrono::milliseconds;

// A stored number of milliseconds since 1970 as a wall time, limited to what the clock
// can hold: the number is outside input and may be of any size, which the clock's finer
// unit would overflow.
WallTime wallTimeAt(const base::Json& number) {
    // The cast rounds towards zero, so both limits lie inside the clock's range and convert back
    // without overflow.
    constexpr std::int64_t kLatest = std::chrono::duration_cast<milliseconds>(WallTime::max().time_since_epoch()).count();
    constexpr std::int64_t kEarliest = std::chrono::duration_cast<milliseconds>(WallTime::min().time_since_epoch()).count();
    // Handled first, because a value above the signed 64-bit maximum would turn negative if read
    // as std::int64_t.
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(kLatest) ? WallTime::max() : WallTime{milliseconds(value)};
    }
    if (number.is_number_float()) {
        const double value = number.get<double>();
        // Both limits are tested before the cast, since converting a double such as 1e300 to
        // std::int64_t is undefined.
        if (value >= static_cast<double>(kLatest)) return WallTime::max();
        if (value <= static_cast<double>(kEarliest)) return WallTime::min();
        return WallTime{milliseconds(static_cast<std::int64_t>(value))};
    }
    const auto value = number.get<std::int64_t>();
    if (value > kLatest) return WallTime::max();
    if (value < kEarliest) return WallTime::min();
    return WallTime{milliseconds(value)};
}

}  // namespace

std::optional<DeviceImageEntry> DeviceImageEntry::read(std::string_view text) {
    const std::optional<base::Json> entry = base::json::parse(text);
    if (!entry || !entry->is_object()) return std::nullopt;
    DeviceImageEntry read;
    const auto url = entry->find("url");
    if (url != entry->end() && url->is_string()) read.address = pictureAddress(url->get<std::string>());
    const auto expires = entry->find("expires");
    if (expires != entry->end() && expires->is_number()) read.expiry = wallTimeAt(*expires);
    return read;
}

std::string DeviceImageEntry::write(const std::string& address, base::Clock::WallTime expiry) {
    // The part below a millisecond is dropped, so an expiry read back can differ from the one
    // written by less than that.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(expiry.time_since_epoch());
    return base::Json{{"url", address}, {"expires", milliseconds.count()}}.dump();
}

std::optional<std::string> DeviceImageEntry::pictureAddress(const std::string& value) {
    const QUrl url(QString::fromStdString(value).trimmed());
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::string> DeviceImageEntry::frontViewAddress(const base::Json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto found = payload.find("frontViewUrl");
    if (found == payload.end() || !found->is_string()) return std::nullopt;
    return pictureAddress(found->get<std::string>());
}

}  // namespace lumvale
