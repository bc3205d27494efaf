#pragma once
// Secure storage in the operating system's credential store through QtKeychain.
//
// The credential store cannot list an application's items, so the plug-in keeps
// an index of the keys it wrote, itself stored as one more item. Removing
// everything removes exactly the indexed keys of this service: items of other
// applications, and of other services, are never touched.
#include "engine/plugins/secure_storage_plugin.h"

#include <QString>

#include <optional>
#include <set>
#include <string>

class KeychainSecureStoragePlugin : public engine::SecureStoragePlugin {
public:
    // The key under which the index is kept; no value may be stored under it.
    static constexpr char kIndexKey[] = "lumvale.secure_storage.index";

    // Items are grouped under `service`, the application's name in the store.
    explicit KeychainSecureStoragePlugin(QString service);

    base::Future<std::optional<std::string>> read(std::string key) override;
    base::Future<void> write(std::string key, std::string value) override;
    base::Future<void> remove(std::string key) override;
    base::Future<void> removeAll() override;

private:
    base::Future<void> _indexReady();
    base::Future<void> _loadIndex();
    base::Future<void> _saveIndex();
    static void _requireOrdinaryKey(const std::string& key);

    QString _service;
    std::set<std::string> _index;
    base::Future<void> _indexLoad;
};
