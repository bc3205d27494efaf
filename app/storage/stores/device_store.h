#pragma once
// The identity of this installation, in the secure storage. Its keys hold no
// environment: the identity survives a change of server environment.
#include "app/storage/backends/string_storage_backend.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class DeviceStore {
public:
    explicit DeviceStore(std::shared_ptr<StringStorageBackend> secure);

    const std::optional<std::string>& installationId() const { return _installationId; }
    const std::optional<std::string>& clientId() const { return _clientId; }

    base::Future<void> load();
    // The id in memory, else the stored one; when neither is a non-empty text,
    // a new random UUID (version 4) is stored and kept.
    base::Future<std::string> ensureInstallationId();
    base::Future<void> saveInstallationId(std::string id);
    // An empty text counts as none and removes the stored id.
    base::Future<void> saveClientId(std::optional<std::string> id);

private:
    std::shared_ptr<StringStorageBackend> _secure;
    std::optional<std::string> _installationId;
    std::optional<std::string> _clientId;
};

}  // namespace lumvale
