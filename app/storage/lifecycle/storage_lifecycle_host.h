#pragma once
// The host program's storage-directory channel as the storage bootstrap uses it:
// the private per-user folder for the installation key, and the removal of the
// platform's residue when storage is wiped.
#include "base/async/future.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

// The host answered with an error, or with something that is not the answer
// the method has. Any other failure (no handler for the channel) is not this.
class StorageHostAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StorageLifecycleHost {
public:
    virtual ~StorageLifecycleHost() = default;
    // The folder's path, or none when the host answers null.
    virtual base::Future<std::optional<std::string>> installationPath() = 0;
    virtual base::Future<void> clearPlatformResidue() = 0;
};

}  // namespace lumvale
