#pragma once
// The device information of this computer, loaded at most once by the object
// that holds it (the application's owner makes one and hands it to the services
// that describe this computer to the control plane).
//
// Thread rule: UI thread only. A load still running when the object goes ends
// without touching it; what was loaded is not kept anywhere else.
#include "app/utils/desktop_info_platform.h"
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class DesktopInfoUtil {
public:
    using PlatformReader = std::function<base::Future<DesktopPlatformInfo>()>;

    // Reads the platform's information; an empty reader means this machine's.
    explicit DesktopInfoUtil(PlatformReader reader = {});

    // Completes when the information is loaded or loading failed. Calls while a load
    // runs share it. A platform error is logged and leaves the information unloaded, so
    // the next call tries again; other errors reach the caller.
    base::Future<void> loadInfo();
    // The computer name, or none before loading or when unknown.
    std::optional<std::string> clientName() const;
    // "major.minor.build", or none when any number is missing or nothing is loaded.
    std::optional<std::string> systemVersion() const;

private:
    struct LoadState {
        std::optional<DesktopPlatformInfo> info;
        base::Future<void> loading;
    };

    PlatformReader _reader;
    // Shared with a running load, which may outlive this object.
    std::shared_ptr<LoadState> _state = std::make_shared<LoadState>();
};

}  // namespace lumvale
