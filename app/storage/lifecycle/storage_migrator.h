#pragma once
// Moves what an earlier version of the application stored under its plain keys
// into the stores that now own it, each value through its store's ordinary
// save, removing a legacy key once its value has been saved. Steps run one
// after another; a step that fails keeps its legacy key and does not stop the
// others, and the answer tells the bootstrap whether all of them succeeded. A
// damaged network of the legacy list is left out with a log line rather than
// failing its step.
#include "app/storage/backends/legacy_storage_reader.h"
#include "app/storage/lifecycle/network_storage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class StorageMigrator : public StorageMigration {
public:
    // `environment` is this run's: only the legacy keys of that environment move.
    StorageMigrator(std::shared_ptr<LegacyStorageReader> reader, std::string environment);

    base::Future<bool> migrate(AuthStore& auth, DeviceStore& device, NetworkStore& network,
                               SecurityStateStore& security, SettingsStore& settings) override;

private:
    template <class T>
    using Convert = T (*)(const base::Json& raw);
    template <class T>
    using Save = std::function<base::Future<void>(T value)>;
    template <class T>
    using SaveScoped = std::function<base::Future<void>(T value, std::optional<std::string> scope)>;

    // Awaits one step; its failure sets the failed flag and goes no further.
    base::Future<void> _attempt(base::Future<void> step);
    // The key of an environment-bound legacy value.
    std::string _bound(const std::string& prefix) const;

    // When the preference is present: converts it, saves it, then removes it.
    template <class T>
    base::Future<void> _move(std::string key, Convert<T> convert, Save<T> save);
    // Moves the key itself (no scope) and every "<key>_<scope>".
    template <class T>
    base::Future<void> _moveScoped(std::string key, Convert<T> convert, SaveScoped<T> save);
    // Notes whether there was a list of addresses before moving it.
    base::Future<void> _moveServerIps(NetworkStore& network, bool& hadServerIps);
    // The single address moves only when there was no list, and is dropped
    // once the list has moved; while the list could not move, it stays too.
    base::Future<void> _moveServerIp(NetworkStore& network, bool hadServerIps);
    base::Future<void> _moveInstallationId(DeviceStore& device);
    base::Future<void> _moveClientId(DeviceStore& device);

    std::shared_ptr<LegacyStorageReader> _reader;
    std::string _suffix;
    bool _failed = false;
};

}  // namespace lumvale
