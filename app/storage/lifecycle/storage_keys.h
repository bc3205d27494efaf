#pragma once
// Every storage key begins "lumvale.v1." and goes on with its area. Keys of
// environment-scoped areas hold the environment's name after the area, so the
// data of one server environment is invisible in another.
#include <string>

namespace lumvale {

class StorageKeys {
public:
    static inline const std::string schemaVersion = "lumvale.v1.meta.schema_version";

    static std::string auth(const std::string& environment, const std::string& item);
    static std::string security(const std::string& environment, const std::string& item);
    static std::string network(const std::string& environment, const std::string& item);
    static std::string settings(const std::string& item);
    static std::string device(const std::string& item);
};

}  // namespace lumvale
