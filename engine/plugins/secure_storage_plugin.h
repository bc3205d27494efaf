#pragma once
// The platform's secure storage as a plug-in: text values by key, kept by the
// operating system's credential store under this application's name only.
#include "base/async/future.h"
#include "engine/plugin_registry.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

// A failure reported by the credential store (locked, denied, unavailable).
class SecureStorageException : public std::runtime_error {
public:
    SecureStorageException(int code, const std::string& message)
        : std::runtime_error("Secure storage error " + std::to_string(code) + ": " + message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

class SecureStoragePlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "SecureStoragePlugin";

    // The stored text, or none when the key holds nothing.
    virtual base::Future<std::optional<std::string>> read(std::string key) = 0;
    virtual base::Future<void> write(std::string key, std::string value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual base::Future<void> remove(std::string key) = 0;
    // Removes every value this application stored, and nothing of others.
    virtual base::Future<void> removeAll() = 0;
};

}  // namespace engine
