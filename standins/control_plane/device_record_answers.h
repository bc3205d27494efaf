#pragma once
// What the device detail paths answer for one bound device, in the shapes the
// control plane sends: the simple info, the client list, the pending dynamic
// codes and the expired ones. The records keep what the other device paths
// change (aliases, codes); these functions only shape them.
#include "base/json.h"

struct DeviceRecord;

namespace device_answers {

// {deviceId, deviceMac, deviceName, onlineStatus, deviceModel, deviceVersion}.
base::Json simpleInfo(const DeviceRecord& device);
// Each {secondaryId, name, secondaryType, latestAccessTime, connectStatus}; a
// client's alias, when it has one, is its name.
base::Json clientList(const DeviceRecord& device);
// Each {dynamicCode, expirationRemainder, clientAlias, clientName, defaultExpirationMinutes}.
base::Json pendingCodes(const DeviceRecord& device);
// Each {dynamicCode, clientAlias}.
base::Json expiredCodes(const DeviceRecord& device);

}  // namespace device_answers
