/*
 * Loads the device information on demand and answers from the loaded copy. The shared state holds
 * both the result and the running load, so loadInfo can finish at once, join that load or start a
 * new one. The getters never start a load.
 */
#include "app/utils/desktop_info_util.h"

#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

base::Future<DesktopPlatformInfo> readFromPlatform() {
    return base::Future<DesktopPlatformInfo>::value(readDesktopPlatformInfo());
}

}  // namespace

DesktopInfoUtil::DesktopInfoUtil(PlatformReader reader)
    : _reader(reader ? std::move(reader) : PlatformReader(readFromPlatform)) {}

base::Future<void> DesktopInfoUtil::loadInfo() {
    if (_state->info) return base::completed();
    if (_state->loading.isValid()) return _state->loading;
    // The reader and state are parameters, not captures, because a coroutine copies its parameters
    // into its frame while captures would die with this temporary lambda.
    base::Future<void> running = [](PlatformReader reader, std::shared_ptr<LoadState> state) -> base::Future<void> {
        try {
            DesktopPlatformInfo info = co_await reader();
            state->info = std::move(info);
        } catch (const DesktopInfoPlatformException&) {
            Logan::error("DesktopInfoUtil: failed to get platform info", std::string("Device"));
        }
    }(_reader, _state);
    _state->loading = running;
    // Registered after the load is stored, so the clearing cannot be overwritten. The weak pointer
    // avoids a cycle, since the state itself holds this future.
    running.onComplete([state = std::weak_ptr<LoadState>(_state)](const base::Future<void>&) {
        if (const auto held = state.lock()) held->loading = base::Future<void>();
    });
    return running;
}

std::optional<std::string> DesktopInfoUtil::clientName() const {
    const auto& info = _state->info;
    return info ? info->computerName : std::nullopt;
}

std::optional<std::string> DesktopInfoUtil::systemVersion() const {
    const auto& info = _state->info;
    if (!info || !info->majorVersion || !info->minorVersion || !info->buildNumber) return std::nullopt;
    return std::to_string(*info->majorVersion) + "." + std::to_string(*info->minorVersion) + "." +
           std::to_string(*info->buildNumber);
}

}  // namespace lumvale
