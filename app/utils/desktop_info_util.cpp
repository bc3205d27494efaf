#include "app/utils/desktop_info_util.h"

#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

base::Future<DesktopPlatformInfo> readFromPlatform() {
    return base::Future<DesktopPlatformInfo>::value(readDesktopPlatformInfo());
}

struct LoadState {
    DesktopInfoUtil::PlatformReader reader = readFromPlatform;
    std::optional<DesktopPlatformInfo> info;
    base::Future<void> loading;
    // Tells one load from the next, so that an ended load forgets only itself.
    unsigned generation = 0;
};

LoadState& state() {
    static LoadState s;
    return s;
}

base::Future<void> load(DesktopInfoUtil::PlatformReader reader, unsigned generation) {
    try {
        DesktopPlatformInfo info = co_await reader();
        if (state().generation == generation) state().info = std::move(info);
    } catch (const DesktopInfoPlatformException&) {
        Logan::error("DesktopInfoUtil: failed to get platform info", std::string("Device"));
    }
}

}  // namespace

base::Future<void> DesktopInfoUtil::loadInfo() {
    LoadState& s = state();
    if (s.info) return base::completed();
    if (s.loading.isValid()) return s.loading;
    const unsigned generation = ++s.generation;
    base::Future<void> running = load(s.reader, generation);
    s.loading = running;
    running.onComplete([generation](const base::Future<void>&) {
        if (state().generation == generation) state().loading = base::Future<void>();
    });
    return running;
}

std::optional<std::string> DesktopInfoUtil::clientName() {
    const auto& info = state().info;
    return info ? info->computerName : std::nullopt;
}

std::optional<std::string> DesktopInfoUtil::systemVersion() {
    const auto& info = state().info;
    if (!info || !info->majorVersion || !info->minorVersion || !info->buildNumber) return std::nullopt;
    return std::to_string(*info->majorVersion) + "." + std::to_string(*info->minorVersion) + "." +
           std::to_string(*info->buildNumber);
}

void DesktopInfoUtil::setPlatformReader(PlatformReader reader) {
    LoadState& s = state();
    s.reader = reader ? std::move(reader) : DesktopInfoUtil::PlatformReader(readFromPlatform);
    s.info.reset();
    s.loading = base::Future<void>();
    ++s.generation;
}

base::Future<void> DeviceInfoUtil::loadInfo() { return DesktopInfoUtil::loadInfo(); }

}  // namespace lumvale
