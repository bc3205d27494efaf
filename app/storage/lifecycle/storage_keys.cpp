/*
 * Builds storage keys by joining the prefix, the area, the environment where there is one, and the
 * item with dots. A changed prefix or order would leave values already stored out of reach.
 */
#include "app/storage/lifecycle/storage_keys.h"

namespace lumvale {

namespace {
constexpr char kPrefix[] = "lumvale.v1.";

// Area "auth", environment "test" and item "token" give "lumvale.v1.auth.test.token".
std::string scoped(const char* area, const std::string& environment, const std::string& item) {
    return std::string(kPrefix) + area + "." + environment + "." + item;
}
}  // namespace

std::string StorageKeys::auth(const std::string& environment, const std::string& item) {
    return scoped("auth", environment, item);
}
std::string StorageKeys::security(const std::string& environment, const std::string& item) {
    return scoped("security", environment, item);
}
std::string StorageKeys::network(const std::string& environment, const std::string& item) {
    return scoped("network", environment, item);
}
std::string StorageKeys::settings(const std::string& item) { return std::string(kPrefix) + "settings." + item; }
std::string StorageKeys::device(const std::string& item) { return std::string(kPrefix) + "device." + item; }

}  // namespace lumvale
