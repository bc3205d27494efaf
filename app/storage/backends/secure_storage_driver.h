#pragma once
// The application's access to the platform's secure storage: the secure-storage
// plug-in that the host registers (tests give an in-memory one).
#include "engine/plugins/secure_storage_plugin.h"

namespace lumvale {

using SecureStorageDriver = engine::SecureStoragePlugin;

}  // namespace lumvale
