#include "app/pages/connection/hub/enums.h"

#include <QMetaEnum>

namespace lumvale {

namespace {

// The key moc recorded for the value; every value of these enums has one.
template <class Enum>
std::string_view keyOf(Enum value) {
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    return key ? std::string_view(key) : std::string_view();
}

}  // namespace

std::string_view pageStatusName(PageStatus status) { return keyOf(status); }
std::string_view chatCodeStatusName(ChatCodeStatus status) { return keyOf(status); }
std::string_view vpnConnectStatusName(VpnConnectStatus status) { return keyOf(status); }

}  // namespace lumvale
