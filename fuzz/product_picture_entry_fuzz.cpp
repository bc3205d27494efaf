// Arbitrary bytes as the product-picture entries a lookup reads: the entry stored in
// the preferences store ({"url", "expires"}), the payload of the cloud's reply
// ({"frontViewUrl"}), and, as a text in either, any address. Reading them must never
// crash, and every address they give is an http or https address with a host.
#include "app/controller/device_image_entry.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace lumvale;

namespace {

void checkAddress(const std::optional<std::string>& address) {
    if (!address) return;
    const QUrl url(QString::fromStdString(*address));
    const bool web = address->starts_with("http://") || address->starts_with("https://");
    if (!web || !url.isValid() || url.host().isEmpty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const std::optional<DeviceImageEntry> entry = DeviceImageEntry::read(input)) checkAddress(entry->address);
    if (const std::optional<base::Json> payload = base::json::parse(input)) {
        checkAddress(DeviceImageEntry::frontViewAddress(*payload));
    }
    // The input as the address itself, in a stored entry that is still valid and in a
    // reply (a byte that is not UTF-8 becomes U+FFFD on the way into JSON).
    const std::string stored = base::Json{{"url", std::string(input)}, {"expires", 4102444800000}}.dump(
        -1, ' ', false, base::Json::error_handler_t::replace);
    const std::optional<DeviceImageEntry> entry = DeviceImageEntry::read(stored);
    if (!entry || !entry->expiry) std::abort();
    checkAddress(entry->address);
    const base::Json storedUrl = base::json::parse(stored)->at("url");
    checkAddress(DeviceImageEntry::frontViewAddress(base::Json{{"frontViewUrl", storedUrl}}));
    return 0;
}
