/*
 * Keeps the client entries of one device record up to date as tunnels come and go. Both calls find
 * an entry by its id and stamp it with the time and the new status; only a connection may add one.
 */
#include "standins/control_plane/device_clients.h"

#include "standins/control_plane/in_memory_control_plane.h"

#include <algorithm>

namespace device_clients {

namespace {

constexpr const char* kConnected = "001";
constexpr const char* kDisconnected = "000";

// Null when no entry has this id. The pointer goes into the device's own list, so adding or
// removing a client may invalidate it.
base::Json* clientOf(DeviceRecord& device, const std::string& id) {
    const auto found = std::find_if(device.clients.begin(), device.clients.end(),
                                    [&](const base::Json& client) { return client.value("secondaryId", "") == id; });
    return found == device.clients.end() ? nullptr : &*found;
}

}  // namespace

void connected(DeviceRecord& device, const std::string& id, const std::string& name, const std::string& alias,
               std::int64_t nowMs) {
    base::Json* client = clientOf(device, id);
    if (!client) {
        device.clients.push_back(
            {{"secondaryId", id}, {"secondaryType", kDesktopClientType}, {"aliasName", ""}, {"name", name}});
        client = &device.clients.back();
    }
    // An empty alias leaves the stored one alone, so a reconnection without a code keeps an
    // earlier rename.
    if (!alias.empty()) (*client)["aliasName"] = alias;
    // A connected client's time is when its connection began; the list shows how long it lasts.
    (*client)["latestAccessTime"] = nowMs;
    (*client)["connectStatus"] = kConnected;
}

void disconnected(DeviceRecord& device, const std::string& id, std::int64_t nowMs) {
    base::Json* client = clientOf(device, id);
    if (!client) return;
    (*client)["latestAccessTime"] = nowMs;
    (*client)["connectStatus"] = kDisconnected;
}

}  // namespace device_clients
