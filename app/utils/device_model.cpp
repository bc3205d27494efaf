/*
 * Picks a device model from two candidates in order of preference; a value that is not a text, or
 * is blank, falls through to the next.
 */
#include "app/utils/device_model.h"

#include "app/utils/text_util.h"

namespace lumvale {

std::optional<std::string> resolveDeviceModel(const base::Json& first, const base::Json& second) {
    for (const base::Json* value : {&first, &second}) {
        if (!value->is_string()) continue;
        std::string model = text_util::trimmed(value->get_ref<const std::string&>());
        if (!model.empty()) return model;
    }
    return std::nullopt;
}

}  // namespace lumvale
