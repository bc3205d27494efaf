/*
 * Moves legacy values into the five stores, one step per kind of value, and deletes each legacy
 * entry only after its new owner has saved it. `migrate` lists the steps and runs them one after
 * another through `_attempt`, which records a failure in `_failed` and lets the next step run.
 * Most steps are a `_move` or `_moveScoped` with a converter from legacy_conversion and a store's
 * save call; the server addresses and the device's ids have steps of their own because they choose
 * between sources.
 */
#include "app/storage/lifecycle/storage_migrator.h"

#include "app/storage/lifecycle/legacy_conversion.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/device_store.h"
#include "app/storage/stores/network_store.h"
#include "app/storage/stores/security_state_store.h"
#include "app/storage/stores/settings_store.h"
#include "app/utils/logan/logan.h"

#include <cstddef>

namespace lumvale {

namespace {

using Text = std::optional<std::string>;
using Integer = std::optional<std::int64_t>;
using Object = std::optional<base::Json>;

// These three keys are used as they stand, without the environment suffix that `_bound` adds.
constexpr char kCachedDeviceId[] = "cached_device_unique_id";
constexpr char kSecureDeviceId[] = "quorbel_unique_device_id";
constexpr char kSecureClientId[] = "clientId";

// A stored theme that is no integer is dropped rather than reset to the default.
base::Future<void> saveThemeIfAny(SettingsStore& settings, Integer index) {
    // With none this still completes normally, so `_move` goes on to delete the legacy key.
    if (index) co_await settings.saveThemeModeIndex(*index);
}

// Gives the step list a Future<void>, whatever the store's own call returns.
base::Future<void> ensureInstallationId(DeviceStore& device) { co_await device.ensureInstallationId(); }

// A damaged network of the legacy list stays behind with one log line; the
// others move, and the step does not fail for it.
std::vector<NetworkConnectInfoM> legacyNetworks(const base::Json& raw) {
    // After a successful save `_move` deletes the whole legacy list, dropped elements included.
    return legacy_conversion::networkList(raw, [](std::size_t index, const std::string& reason) {
        Logan::error("StorageMigrator: dropped the legacy network at index " + std::to_string(index) + ": " + reason,
                     std::string("StorageMigrator"), true);
    });
}

}  // namespace

// With the environment "test" the suffix is "ChannelType.test", and `_bound("token_")` gives
// "token_ChannelType.test".
StorageMigrator::StorageMigrator(std::shared_ptr<LegacyStorageReader> reader, std::string environment)
    : _reader(std::move(reader)), _suffix("ChannelType." + std::move(environment)) {}

std::string StorageMigrator::_bound(const std::string& prefix) const { return prefix + _suffix; }

// Swallows every exception so that one bad value cannot stop the later steps. The flag is only
// ever set here, never cleared, so a later success does not hide an earlier failure.
base::Future<void> StorageMigrator::_attempt(base::Future<void> step) {
    try {
        co_await step;
    } catch (...) {
        _failed = true;
    }
}

// g++ 12 may destroy a temporary of a co_await expression twice: the saves and
// steps below are built in statements of their own, and only the named future
// is awaited.

template <class T>
base::Future<void> StorageMigrator::_move(std::string key, Convert<T> convert, Save<T> save) {
    // The order is read, convert, save, delete. If converting or saving throws, the delete is not
    // reached and the legacy value stays for a later run. An absent key returns before the save,
    // so what the store already holds is left alone.
    const auto raw = co_await _reader->readPreference(key);
    if (!raw) co_return;
    const base::Future<void> saving = save(convert(*raw));
    co_await saving;
    co_await _reader->deletePreference(key);
}

// Moves the key itself and its scoped variants. For the key "mode", the entry "mode" is saved with
// no scope and "mode_7" with scope "7", while "mode2" is skipped because the underscore is part of
// the prefix. The first entry that fails ends the loop, and the entries not yet reached keep their
// legacy keys.
template <class T>
base::Future<void> StorageMigrator::_moveScoped(std::string key, Convert<T> convert, SaveScoped<T> save) {
    const std::string scopedPrefix = key + "_";
    // A snapshot: the moves below remove keys as they go.
    const auto keys = co_await _reader->preferenceKeys();
    for (const auto& candidate : keys) {
        std::optional<std::string> scope;
        if (candidate != key) {
            if (!candidate.starts_with(scopedPrefix)) continue;
            scope = candidate.substr(scopedPrefix.size());
        }
        // Holds its own copies of `save` and `scope`, as it is handed over to the coroutine of
        // `_move`.
        Save<T> saveInScope = [save, scope](T value) { return save(std::move(value), scope); };
        const base::Future<void> moving = _move<T>(candidate, convert, std::move(saveInScope));
        co_await moving;
    }
}

base::Future<void> StorageMigrator::_moveServerIps(NetworkStore& network, bool& hadServerIps) {
    const std::string key = _bound("server_ips_");
    // Must be noted before the move, because a successful move deletes the key. Presence alone
    // counts, so an empty list also sets it.
    hadServerIps = (co_await _reader->readPreference(key)).has_value();
    Save<std::vector<std::string>> save = [&network](std::vector<std::string> v) {
        return network.saveServerIps(std::move(v));
    };
    const base::Future<void> moving =
        _move<std::vector<std::string>>(key, legacy_conversion::textList, std::move(save));
    co_await moving;
}

// The single address is saved only when there was no address list. `hadServerIps` comes from
// `_moveServerIps`, which therefore has to finish first.
base::Future<void> StorageMigrator::_moveServerIp(NetworkStore& network, bool hadServerIps) {
    const std::string key = _bound("server_ip_");
    if (!hadServerIps) {
        Save<Text> save = [&network](Text v) { return network.saveServerIp(std::move(v)); };
        const base::Future<void> moving = _move<Text>(key, legacy_conversion::text, std::move(save));
        co_await moving;
        co_return;
    }
    // Still there: the list did not move, and the single address waits with it.
    if ((co_await _reader->readPreference(_bound("server_ips_"))).has_value()) co_return;
    // The list was there and is now gone, so it has been saved and takes precedence; the single
    // address is deleted without being saved.
    co_await _reader->deletePreference(key);
}

base::Future<void> StorageMigrator::_moveInstallationId(DeviceStore& device) {
    const auto cached = co_await _reader->readPreference(kCachedDeviceId);
    // A missing, null or empty cached id all become the empty text, which sends the search on to
    // secure storage.
    const std::string cachedId = cached ? legacy_conversion::text(*cached).value_or("") : "";
    if (!cachedId.empty()) {
        // The cached id wins: secure storage is then not read, and an id held there stays where it
        // is.
        co_await device.saveInstallationId(cachedId);
        co_await _reader->deletePreference(kCachedDeviceId);
        co_return;
    }
    const std::string secureId = (co_await _reader->readSecure(kSecureDeviceId)).value_or("");
    if (secureId.empty()) co_return;
    co_await device.saveInstallationId(secureId);
    co_await _reader->deleteSecure(kSecureDeviceId);
}

base::Future<void> StorageMigrator::_moveClientId(DeviceStore& device) {
    const std::string clientId = (co_await _reader->readSecure(kSecureClientId)).value_or("");
    // An absent and an empty id are treated alike: nothing is saved or deleted, and the step
    // succeeds.
    if (clientId.empty()) co_return;
    co_await device.saveClientId(clientId);
    co_await _reader->deleteSecure(kSecureClientId);
}

base::Future<bool> StorageMigrator::migrate(AuthStore& auth, DeviceStore& device, NetworkStore& network,
                                            SecurityStateStore& security, SettingsStore& settings) {
    namespace lv = legacy_conversion;
    // `_attempt` only sets this flag, so a second run on the same object has to start by clearing
    // it.
    _failed = false;
    // Written by the address-list step and read by the single-address step after it.
    bool hadServerIps = false;

    // The steps capture the stores and `hadServerIps` by reference, which holds because each one
    // is awaited before this coroutine ends. Two orders matter: the address list goes before the
    // single address, and `ensureInstallationId` comes after `_moveInstallationId`, so that it
    // meets a migrated id already saved.
    const std::vector<std::function<base::Future<void>()>> steps{
        [&] { return _move<Text>(_bound("token_"), lv::text, [&](Text v) { return auth.saveGuestToken(v); }); },
        [&] { return _move<Text>(_bound("userToken_"), lv::text, [&](Text v) { return auth.saveUserToken(v); }); },
        [&] {
            return _move<std::optional<User>>(_bound("user_info_"), lv::user,
                                              [&](std::optional<User> v) { return auth.saveUserInfo(v); });
        },
        [&] { return _move<Text>("language", lv::text, [&](Text v) { return settings.saveLanguage(v); }); },
        [&] {
            return _move<Integer>("appThemeMode", lv::integer, [&](Integer v) { return saveThemeIfAny(settings, v); });
        },
        [&] {
            return _move<Text>(_bound("appVersion_"), lv::text, [&](Text v) { return settings.saveAppVersion(v); });
        },
        [&] {
            return _move<Integer>("channel_type", lv::integer,
                                  [&](Integer v) { return settings.saveChannelTypeIndex(v); });
        },
        [&] {
            return _move<bool>(_bound("launch_welcome_shown_"), lv::flag,
                               [&](bool v) { return settings.saveHasShownLaunchWelcome(v); });
        },
        [&] { return _move<Text>(_bound("network_id_"), lv::text, [&](Text v) { return network.saveNetworkId(v); }); },
        [&] {
            return _move<bool>(_bound("remove_"), lv::flag, [&](bool v) { return network.markCurrentDeviceRemoved(v); });
        },
        [&] {
            return _move<std::vector<NetworkConnectInfoM>>(
                _bound("network_list_"), legacyNetworks,
                [&](std::vector<NetworkConnectInfoM> v) { return network.saveLocalNetworks(std::move(v)); });
        },
        [&] { return _moveServerIps(network, hadServerIps); },
        [&] { return _moveServerIp(network, hadServerIps); },
        [&] {
            return _move<Integer>(_bound("bound_devices_total_"), lv::integer,
                                  [&](Integer v) { return network.saveBoundDevicesTotal(v); });
        },
        [&] {
            return _move<Integer>(_bound("access_code_lock_until_"), lv::integer,
                                  [&](Integer v) { return security.saveAccessCodeLockUntil(v); });
        },
        [&] {
            return _move<Integer>(_bound("binding_code_lock_until_"), lv::integer,
                                  [&](Integer v) { return security.saveBindingCodeLockUntil(v); });
        },
        [&] {
            return _moveScoped<Text>(_bound("connection_access_mode_"), lv::text,
                                     [&](Text v, Text scope) { return network.saveAccessMode(v, scope); });
        },
        [&] {
            return _moveScoped<Object>(_bound("connection_speed_test_cache_"), lv::object,
                                       [&](Object v, Text scope) { return network.saveSpeedTestCache(v, scope); });
        },
        [&] {
            return _moveScoped<Object>(_bound("connection_dns_leak_test_cache_"), lv::object,
                                       [&](Object v, Text scope) { return network.saveDnsLeakTestCache(v, scope); });
        },
        [&] { return _moveInstallationId(device); },
        [&] { return _moveClientId(device); },
        [&] { return ensureInstallationId(device); },
    };
    // A step is a function, not a future already made, so its arguments are read only when its
    // turn comes. `_moveServerIp` takes `hadServerIps` by value and would otherwise get the
    // initial false.
    for (const auto& step : steps) {
        const base::Future<void> running = _attempt(step());
        co_await running;
    }
    // Absent legacy keys count as success, so having nothing to move does not make the result
    // false.
    co_return !_failed;
}

}  // namespace lumvale
