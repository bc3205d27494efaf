/*
 * Maps a network, or a network and a device, to a storage key and moves JSON objects between
 * callers and the encrypted files. Each public method builds its key first and hands it to _save
 * or _read, where an absent key ends the work. No cache stays in memory, so a read with a key goes
 * to the backend.
 */
#include "app/storage/stores/network_device_caches.h"

#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/network_identity.h"
#include "app/storage/stores/store_codec.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"

namespace lumvale {

NetworkDeviceCaches::NetworkDeviceCaches(std::shared_ptr<StringStorageBackend> encryptedFiles, std::string environment)
    : _encryptedFiles(std::move(encryptedFiles)), _environment(std::move(environment)) {}

std::optional<std::string> NetworkDeviceCaches::_deviceDetailKey(const std::optional<std::string>& networkId,
                                                                 const std::string& deviceId) const {
    const auto network = network_identity::normalized(networkId);
    const std::string device = network_identity::deviceKeyPart(deviceId);
    if (!network || device.empty()) return std::nullopt;
    // Network " n1 " with device "aa:bb-01" gives the item "device_detail.n1.AABB01". Spellings of
    // a device id that differ only in case or separators therefore share one cache.
    return StorageKeys::network(_environment, "device_detail." + *network + "." + device);
}

std::optional<std::string> NetworkDeviceCaches::_boundDeviceListKey(const std::optional<std::string>& networkId) const {
    const auto network = network_identity::normalized(networkId);
    if (!network) return std::nullopt;
    return StorageKeys::network(_environment, "bound_device_list." + *network);
}

base::Future<void> NetworkDeviceCaches::saveDeviceDetailCache(std::optional<std::string> networkId,
                                                              std::string deviceId, std::optional<base::Json> cache) {
    co_await _save(_deviceDetailKey(networkId, deviceId), std::move(cache));
}

base::Future<void> NetworkDeviceCaches::saveBoundDeviceListCache(std::optional<std::string> networkId,
                                                                 std::optional<base::Json> cache) {
    co_await _save(_boundDeviceListKey(networkId), std::move(cache));
}

base::Future<std::optional<base::Json>> NetworkDeviceCaches::readDeviceDetailCache(
    std::optional<std::string> networkId, std::string deviceId) {
    co_return co_await _read(_deviceDetailKey(networkId, deviceId), "device detail");
}

base::Future<std::optional<base::Json>> NetworkDeviceCaches::readBoundDeviceListCache(
    std::optional<std::string> networkId) {
    co_return co_await _read(_boundDeviceListKey(networkId), "bound device list");
}

base::Future<void> NetworkDeviceCaches::_save(std::optional<std::string> key, std::optional<base::Json> cache) {
    // Checked before the key, so a cache of the wrong kind is refused even when there is no
    // network to save it for.
    store_codec::requireObjectOrNone(cache);
    if (!key) co_return;
    // Stays none when there is no cache, and writing none removes what was stored.
    std::optional<std::string> text;
    if (cache) text = cache->dump();
    co_await _encryptedFiles->write(*key, std::move(text));
}

base::Future<std::optional<base::Json>> NetworkDeviceCaches::_read(std::optional<std::string> key, std::string what) {
    if (!key) co_return std::nullopt;
    const auto text = store_codec::nonEmpty(co_await _encryptedFiles->read(*key));
    if (!text) co_return std::nullopt;
    // Carries the reason out of the try block, because the deletion below needs co_await, which
    // C++ does not allow inside a catch handler. A stored "[1]" parses but is an array, so it
    // takes the same path as text that is not JSON.
    std::string error;
    try {
        base::Json cache = base::Json::parse(*text);
        if (cache.is_object()) co_return cache;
        error = std::string("expected a JSON object, found ") + cache.type_name();
    } catch (const base::Json::parse_error& e) {
        // Only the position: the parser's own message quotes the cache's text.
        error = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    }
    Logan::error("NetworkStore: invalid " + what + " cache: " + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 "NetworkStore", true);
    // With the bad text gone, the next read stops at the empty check and does not log again. If
    // this write fails, the caller gets that failure instead of none.
    co_await _encryptedFiles->write(*key, std::nullopt);
    co_return std::nullopt;
}

}  // namespace lumvale
