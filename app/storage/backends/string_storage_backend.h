#pragma once
// A backend that keeps text values by text key. Writing none or an empty text
// removes the key; every other write is verified by reading it back.
#include "base/async/future.h"

#include <optional>
#include <string>

namespace lumvale {

class StringStorageBackend {
public:
    virtual ~StringStorageBackend() = default;
    virtual base::Future<std::optional<std::string>> read(std::string key) = 0;
    virtual base::Future<void> write(std::string key, std::optional<std::string> value) = 0;
};

}  // namespace lumvale
