/*
 * Mirrors two tokens and the signed-in user between memory and two backends, the tokens in one and
 * the user as JSON text in the other. Loading replaces memory with what is stored. Saving and
 * clearing change memory first and then await the write, so readers see the new value at once, and
 * a failed write reaches the caller with memory already changed.
 */
#include "app/storage/stores/auth_store.h"

#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"
#include "base/json.h"

namespace lumvale {

AuthStore::AuthStore(std::shared_ptr<StringStorageBackend> secure,
                     std::shared_ptr<StringStorageBackend> encryptedFiles, std::string environment)
    : _secure(std::move(secure)),
      _encryptedFiles(std::move(encryptedFiles)),
      _guestTokenKey(StorageKeys::auth(environment, "guest_token")),
      _userTokenKey(StorageKeys::auth(environment, "user_token")),
      _userInfoKey(StorageKeys::auth(environment, "user_info")) {}

base::Future<void> AuthStore::load() {
    _guestToken = co_await _secure->read(_guestTokenKey);
    _userToken = co_await _secure->read(_userTokenKey);
    const auto userText = store_codec::nonEmpty(co_await _encryptedFiles->read(_userInfoKey));
    if (!userText) {
        // No stored text means no signed-in user, so one held from before this load is dropped.
        _userInfo.reset();
        co_return;
    }
    const auto json = base::json::parse(*userText);
    // Valid JSON of another kind, such as [1], is refused here, before the record is built from
    // it.
    if (!json || !json->is_object()) throw StoredValueFormatError("The stored user information is not a JSON object");
    _userInfo = store_codec::record<User>("The stored user information", *json);
}

base::Future<void> AuthStore::saveGuestToken(std::optional<std::string> token) {
    _guestToken = store_codec::nonEmpty(std::move(token));
    co_await _secure->write(_guestTokenKey, _guestToken);
}

base::Future<void> AuthStore::saveUserToken(std::optional<std::string> token) {
    _userToken = store_codec::nonEmpty(std::move(token));
    co_await _secure->write(_userTokenKey, _userToken);
    // An empty token has become none by this point, so saving "" removes the user as well.
    if (!_userToken) co_await saveUserInfo(std::nullopt);
}

base::Future<void> AuthStore::saveUserInfo(std::optional<User> user) {
    _userInfo = std::move(user);
    std::optional<std::string> text;
    if (_userInfo) text = _userInfo->toJson().dump();
    co_await _encryptedFiles->write(_userInfoKey, std::move(text));
}

base::Future<void> AuthStore::clearSession() {
    // All three are forgotten before the first wait, so no reader meets a half-cleared session
    // while the removals run.
    _guestToken.reset();
    _userToken.reset();
    _userInfo.reset();
    co_await _secure->write(_guestTokenKey, std::nullopt);
    co_await _secure->write(_userTokenKey, std::nullopt);
    co_await _encryptedFiles->write(_userInfoKey, std::nullopt);
}

}  // namespace lumvale
