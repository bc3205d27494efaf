/*
 * Supplies the building blocks of the SD-WAN calls: ids, timestamps, silent call templates and the
 * metadata loaded before a registration. The metadata load is best effort: each source has its own
 * time limit, and its failure ends in the log instead of reaching the caller.
 */
#include "app/network/servers/network/sdwan/sdwan_calls.h"

#include "app/configs/app_env_config.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <QUuid>

#include <chrono>
#include <functional>
#include <vector>

namespace lumvale {

namespace {

constexpr int kMetadataLimitMs = 2000;

base::Future<void> waitLimited(base::Future<void> load) {
    const base::Future<void> limited = base::timeout(std::move(load), base::Duration(kMetadataLimitMs));
    co_await limited;
}

// Waits for the package information and drops the value, so that both sources fit the one
// `Future<void>` shape loadSource takes.
base::Future<void> packageInfoLoad() {
    const base::Future<PackageInfo> info = AppEnvConfig::getPackageInfo();
    co_await info;
}

// One metadata source within its limit; a failure is logged and the request goes on.
base::Future<void> loadSource(std::string prefix, const char* source, std::function<base::Future<void>()> load) {
    try {
        // load() is called inside the try, so an exception thrown while starting a source is
        // caught like a later one.
        const base::Future<void> limited = waitLimited(load());
        co_await limited;
    } catch (const std::exception& error) {
        Logan::error(prefix + source + " unavailable: " + error.what(), std::string("Network"));
    }
}

}  // namespace

std::string freshUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::int64_t nowMs() {
    // The division drops the rest: 1,234,567 microseconds become 1,234 ms.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(base::clock().now().time_since_epoch());
    return micros.count() / 1000;
}

TolvarCall silent(Method method, std::string path, int timeoutMs) {
    TolvarCall call;
    call.method = method;
    call.path = std::move(path);
    call.showError = false;
    call.showLoading = false;
    call.timeoutMs = timeoutMs;
    return call;
}

TolvarCall withRequestId(TolvarCall call) {
    call.headers.set(SdwanService::kRequestIdHeader, freshUuid());
    return call;
}

base::Future<void> loadDeviceMetadata(const std::string& prefix, DesktopInfoUtil& deviceInfo) {
    std::vector<base::Future<void>> loads;
    loads.push_back(loadSource(prefix, "packageInfo", packageInfoLoad));
    // Holds `deviceInfo` by reference, so it must outlive the load. Each source has its own 2,000
    // ms, so two stuck ones cost about 2 seconds together, not 4.
    loads.push_back(loadSource(prefix, "deviceInfo", [&deviceInfo] { return deviceInfo.loadInfo(); }));
    return base::waitAll(std::move(loads));
}

}  // namespace lumvale
