#pragma once
// A device's clients as its record keeps them: who joined the device's network, under
// which name, and whether its tunnel is up now. The device paths answer, rename and
// remove these entries; the network paths call these functions as clients come and go.
// Plain functions on one record: no state of their own, the caller's thread.
#include <cstdint>
#include <string>

struct DeviceRecord;

namespace device_clients {

// The kind the client list gives the clients of this stand-in: each registers as a desktop client.
inline constexpr const char* kDesktopClientType = "pc";

// The client `id` connected at `nowMs`, joining the device's clients when it is new (as
// `name`). A non-empty `alias`, the client name of the device's code it joined with,
// becomes its alias.
void connected(DeviceRecord& device, const std::string& id, const std::string& name, const std::string& alias,
               std::int64_t nowMs);
// The client `id`, when the device knows it, disconnected at `nowMs`.
void disconnected(DeviceRecord& device, const std::string& id, std::int64_t nowMs);

}  // namespace device_clients
