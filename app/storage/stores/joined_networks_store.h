#pragma once
// The networks this device has joined in this run's server environment, kept in
// one encrypted file as a JSON array.
//
// Thread rule: UI thread only. The backend must outlive it.
#include "app/network/_models/network_connect_info_m.h"
#include "app/storage/backends/string_storage_backend.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class JoinedNetworksStore {
public:
    JoinedNetworksStore(std::shared_ptr<StringStorageBackend> encryptedFiles, const std::string& environment);

    const std::vector<NetworkConnectInfoM>& localNetworks() const { return _networks; }
    // The name the joined networks give `networkId`, or none.
    std::optional<std::string> nameOf(const std::string& networkId) const;

    // A stored list that is not a JSON array, or holds a network that is no
    // object or has a member of the wrong kind, is a StoredValueFormatError.
    base::Future<void> load();
    // None counts as empty (the file is removed). Memory changes only once the
    // write has succeeded.
    base::Future<void> saveLocalNetworks(std::optional<std::vector<NetworkConnectInfoM>> networks);

    // What is stored for the list in memory (none for an empty list), to write
    // back when a change of several values fails.
    std::optional<std::string> storedText() const;
    // Writes `text` as the stored list without touching memory.
    base::Future<void> writeStored(std::optional<std::string> text);
    // Empties the list in memory once its file is gone.
    void forget() { _networks.clear(); }

private:
    std::shared_ptr<StringStorageBackend> _encryptedFiles;
    std::string _key;
    std::vector<NetworkConnectInfoM> _networks;
};

}  // namespace lumvale
