// Feeds arbitrary text to the readers of the device pages' models, as a cached detail
// snapshot and as the control plane's replies: each reading gives a value or a
// JsonTypeError, never anything else. What reads is written back and must read again
// to the same value.
#include "app/network/_models/model_json.h"
#include "app/pages/device/device_detail/client_model.h"
#include "app/pages/device/device_detail/device_access_code_model.h"
#include "app/pages/device/device_detail/device_info.h"
#include "app/pages/device/device_list/device_model_manual.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace lumvale;

namespace {

using base::Json;

void check(bool condition) {
    if (!condition) std::abort();
}

template <class Model>
void readModel(const Json& json) {
    try {
        const Model model = Model::fromJson(json);
        check(Model::fromJson(model.toJson()) == model);
    } catch (const JsonTypeError&) {
    }
}

void readEverything(const Json& json) {
    readModel<DeviceInfo>(json);
    readModel<ClientModel>(json);
    readModel<DeviceAccessCodeModel>(json);
    readModel<DeviceAccessCodeExpiryNotice>(json);
    readModel<DeviceModelManual>(json);
    const auto minutes = DeviceAccessCodeModel::parseDefaultExpirationMinutes(json);
    check(!minutes || *minutes >= 1);
    try {
        const DeviceAccessCodeModel code = DeviceAccessCodeModel::fromJson(json);
        // Clocks within the range a wall clock can hold; the expiry is anywhere.
        for (const std::int64_t nowMs : {std::int64_t{0}, std::int64_t{1'700'000'000'000}, std::int64_t{-1'700'000'000'000}}) {
            const base::Clock::WallTime now{std::chrono::milliseconds(nowMs)};
            check(code.remainingSeconds(now) >= 0);
        }
    } catch (const JsonTypeError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> json = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    readEverything(*json);
    // A snapshot holds the models one and two levels down (objects and lists of them).
    if (!json->is_structured()) return 0;
    for (const Json& child : *json) {
        readEverything(child);
        if (!child.is_structured()) continue;
        for (const Json& grandchild : child) readEverything(grandchild);
    }
    return 0;
}
