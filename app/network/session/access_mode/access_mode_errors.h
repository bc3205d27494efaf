#pragma once
// The errors of an access-mode change. Argument errors (a route that is not an
// address, a peer without a key) are std::invalid_argument.
#include <stdexcept>
#include <string>

namespace lumvale {

// The running configuration cannot carry the change, or its rollback failed.
class AccessModeStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The runtime applied another configuration between planning and committing.
class AccessModeConfigVersionConflict : public std::runtime_error {
public:
    explicit AccessModeConfigVersionConflict(std::string updateId)
        : std::runtime_error("Access-mode config version changed while applying " + updateId + "."),
          _updateId(std::move(updateId)) {}

    const std::string& updateId() const { return _updateId; }

private:
    std::string _updateId;
};

}  // namespace lumvale
