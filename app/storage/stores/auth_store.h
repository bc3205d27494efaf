#pragma once
// The account of this environment: the guest token and the user token in the
// secure storage, the signed-in user in an encrypted file.
#include "app/network/_models/user.h"
#include "app/storage/backends/string_storage_backend.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class AuthStore {
public:
    AuthStore(std::shared_ptr<StringStorageBackend> secure, std::shared_ptr<StringStorageBackend> encryptedFiles,
              std::string environment);

    const std::optional<std::string>& guestToken() const { return _guestToken; }
    const std::optional<std::string>& userToken() const { return _userToken; }
    const std::optional<User>& userInfo() const { return _userInfo; }

    // A stored user that is not a JSON object, or has a member of the wrong
    // kind, is a StoredValueFormatError.
    base::Future<void> load();
    // Each save keeps the new value in memory first, then persists it; none or
    // an empty text removes the stored one.
    base::Future<void> saveGuestToken(std::optional<std::string> token);
    // Clearing the user token clears the signed-in user too.
    base::Future<void> saveUserToken(std::optional<std::string> token);
    base::Future<void> saveUserInfo(std::optional<User> user);
    // Forgets all three, then removes them from storage one after another.
    base::Future<void> clearSession();

private:
    std::shared_ptr<StringStorageBackend> _secure;
    std::shared_ptr<StringStorageBackend> _encryptedFiles;
    std::string _guestTokenKey;
    std::string _userTokenKey;
    std::string _userInfoKey;
    std::optional<std::string> _guestToken;
    std::optional<std::string> _userToken;
    std::optional<User> _userInfo;
};

}  // namespace lumvale
