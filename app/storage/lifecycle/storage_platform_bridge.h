#pragma once
// Where local storage lives: the installation key's folder from the host, the
// encrypted files under the application-support folder, and the host's help
// when storage is wiped.
#include "app/storage/lifecycle/storage_lifecycle_host.h"

#include <QString>

#include <memory>

namespace lumvale {

class StoragePlatformBridge {
public:
    explicit StoragePlatformBridge(std::shared_ptr<StorageLifecycleHost> host);

    // The folder the host answers. When the host answers an error, something
    // malformed, null or an empty text, a private folder of our own: below the
    // per-user local (non-roaming) application data, created readable by the
    // owner alone, and the fallback is logged. Other failures propagate.
    base::Future<QString> installationDirectory();
    // The application-support folder joined with "storage" and "sensitive".
    base::Future<QString> sensitiveDirectory() const;
    // Asks the host to remove its residue; an error answer is ignored.
    base::Future<void> clearPlatformResidue();

    // The private folder used when the host gives none.
    static QString fallbackInstallationDirectory();

private:
    std::shared_ptr<StorageLifecycleHost> _host;
};

}  // namespace lumvale
