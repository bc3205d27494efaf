#pragma once
// The tokens the control-plane client sends, read from the account store of the
// opened storage. The application registers them once storage is open; until
// then no token exists.
#include "app/storage/stores/auth_store.h"

#include <optional>
#include <string>

namespace lumvale {

class ControlPlaneTokens {
public:
    virtual ~ControlPlaneTokens() = default;
    virtual std::optional<std::string> userToken() const = 0;
    virtual std::optional<std::string> guestToken() const = 0;

    // The registered tokens, or null while no storage is registered.
    static const ControlPlaneTokens* registered();
    // Registers `tokens` (null unregisters); returns the previous ones.
    static const ControlPlaneTokens* registerTokens(const ControlPlaneTokens* tokens);
};

// The tokens as the account store holds them in memory.
class AuthStoreTokens : public ControlPlaneTokens {
public:
    explicit AuthStoreTokens(const AuthStore& store) : _store(store) {}
    std::optional<std::string> userToken() const override { return _store.userToken(); }
    std::optional<std::string> guestToken() const override { return _store.guestToken(); }

private:
    const AuthStore& _store;
};

}  // namespace lumvale
