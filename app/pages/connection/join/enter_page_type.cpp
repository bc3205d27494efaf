/*
 * Every value other than `side` is written as "normal".
 */
#include "app/pages/connection/join/enter_page_type.h"

namespace lumvale {

std::string_view enterPageTypeName(EnterPageType type) {
    return type == EnterPageType::side ? "side" : "normal";
}

}  // namespace lumvale
