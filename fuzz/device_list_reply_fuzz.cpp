// Feeds arbitrary text to the device list's reader, as a list reply's "info" and as a
// cached snapshot, and to the binding-code answer's reader: the list reads to three
// groups or a JsonTypeError, never anything else, and what reads is written back and
// reads again to the same groups; the answer always reads, with a lock time only when
// one was given.
#include "app/network/_models/model_json.h"
#include "app/pages/device/binding_code/binding_code_verify_result.h"
#include "app/pages/device/device_list/device_lists.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace lumvale;

namespace {

using base::Json;

void check(bool condition) {
    if (!condition) std::abort();
}

void readLists(const Json& json) {
    try {
        const DeviceLists lists = DeviceLists::fromJson(json);
        check(DeviceLists::fromJson(lists.toJson()) == lists);
        check(lists.total().size() ==
              lists.primaryDeviceList.size() + lists.secondaryDeviceList.size() + lists.normalZuDeviceList.size());
    } catch (const JsonTypeError&) {
    }
}

void readAnswer(const Json& json) {
    const BindingCodeVerifyResult result = BindingCodeVerifyResult::fromJson(json);
    const Json* lockTime = json.is_object() ? base::json::member(json, "lockTime") : nullptr;
    check(lockTime != nullptr || !result.lockTime);
    check(result.verifyResult || (json.is_object() && base::json::member(json, "verifyResult") != nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> json = base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    readLists(*json);
    readAnswer(*json);
    // A reply's envelope holds them one level down.
    if (const Json* info = json->is_object() ? base::json::member(*json, "info") : nullptr) {
        readLists(*info);
        readAnswer(*info);
    }
    return 0;
}
