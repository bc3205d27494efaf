#pragma once
// What the device detail paths answer for one bound device, in the shapes the
// control plane sends: the simple info, the client list, the pending dynamic
// codes and the expired ones. The records keep what the other device paths
// change (aliases, codes); these functions only shape them.
#include "base/json.h"

#include <cstdint>

struct DeviceRecord;

namespace device_answers {

// {mac, deviceName, model, networkStatus, networkId, deviceType, onlineStatus} and
// "publicIp" when the device has an address: one entry of the device list.
base::Json listEntry(const DeviceRecord& device);
// {deviceId, deviceMac, deviceName, onlineStatus, deviceModel, deviceVersion}.
base::Json simpleInfo(const DeviceRecord& device);
// Each {secondaryId, name, secondaryType, latestAccessTime, connectStatus}; a
// client's alias, when it has one, is its name.
base::Json clientList(const DeviceRecord& device);
// Each {dynamicCode, expirationRemainder, clientAlias, clientName, defaultExpirationMinutes};
// a generated code's remainder counts from `nowMs`.
base::Json pendingCodes(const DeviceRecord& device, std::int64_t nowMs);
// Each {dynamicCode, clientAlias}: the last five to expire, oldest first.
base::Json expiredCodes(const DeviceRecord& device);

}  // namespace device_answers
