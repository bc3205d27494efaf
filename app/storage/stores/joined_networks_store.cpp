/*
 * Mirrors one in-memory list to one encrypted file. load fills the list, after which nameOf
 * answers from memory alone. saveLocalNetworks writes the file first and swaps the list
 * afterwards, while storedText, writeStored and forget let an owner handle the file and the list
 * as separate steps of a larger change.
 */
#include "app/storage/stores/joined_networks_store.h"

#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/network_identity.h"
#include "app/storage/stores/store_codec.h"

namespace lumvale {

namespace {

// The JSON array of the networks, or none for an empty list (the file is then removed).
std::optional<std::string> networksText(const std::vector<NetworkConnectInfoM>& networks) {
    if (networks.empty()) return std::nullopt;
    base::Json list = base::Json::array();
    for (const auto& network : networks) list.push_back(network.toJson());
    return list.dump();
}

}  // namespace

JoinedNetworksStore::JoinedNetworksStore(std::shared_ptr<StringStorageBackend> encryptedFiles,
                                         const std::string& environment)
    : _encryptedFiles(std::move(encryptedFiles)), _key(StorageKeys::network(environment, "local_networks")) {}

std::optional<std::string> JoinedNetworksStore::nameOf(const std::string& networkId) const {
    for (const auto& network : _networks) {
        // Only the stored id is trimmed here, so the caller passes an already normalized one: a
        // stored " n1 " is found by "n1". The first match decides, and a blank name there gives
        // none without trying later duplicates.
        if (network_identity::normalized(network.networkId) == networkId) {
            return network_identity::normalized(network.networkName);
        }
    }
    return std::nullopt;
}

base::Future<void> JoinedNetworksStore::load() {
    // Filled aside, so a record that fails to parse leaves the previous list in place.
    std::vector<NetworkConnectInfoM> networks;
    if (const auto text = store_codec::nonEmpty(co_await _encryptedFiles->read(_key))) {
        for (const auto& element : store_codec::json(_key, *text, base::Json::value_t::array)) {
            networks.push_back(store_codec::record<NetworkConnectInfoM>("A network stored under " + _key, element));
        }
    }
    _networks = std::move(networks);
}

base::Future<void> JoinedNetworksStore::saveLocalNetworks(std::optional<std::vector<NetworkConnectInfoM>> networks) {
    std::vector<NetworkConnectInfoM> copy = networks.value_or(std::vector<NetworkConnectInfoM>{});
    co_await _encryptedFiles->write(_key, networksText(copy));
    _networks = std::move(copy);
}

std::optional<std::string> JoinedNetworksStore::storedText() const { return networksText(_networks); }

base::Future<void> JoinedNetworksStore::writeStored(std::optional<std::string> text) {
    return _encryptedFiles->write(_key, std::move(text));
}

}  // namespace lumvale
