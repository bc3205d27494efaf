/*
 * Remembers the last offline state so that a change signal can be read as a loss or a return of
 * the network. A return leads from onOfflineChanged to runRefresh, a detached coroutine that works
 * on its own copy of the callback and turns its errors into log lines.
 */
#include "app/pages/device/device_reconnect_watch.h"

#include "app/controller/device_connectivity_controller.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"

#include <exception>
#include <optional>

namespace lumvale {

namespace {

void logRefreshFailure(std::exception_ptr error) {
    Logan::error("Device reconnect refresh failed: " + std::string(base::describeException(error)) + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 std::string("Device"), true);
}

// Runs one refresh to its end; it owns nothing of the watch, which may go meanwhile.
base::Future<void> runRefresh(DeviceReconnectWatch::Callback callback) {
    std::exception_ptr failure;
    try {
        // The call sits inside the try as well, since a callback can throw before it returns a
        // future.
        const base::Future<void> refresh = callback();
        co_await refresh;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) logRefreshFailure(failure);
}

}  // namespace

// Reads the state before connecting, so a watch made while offline already reacts to the first
// return online.
DeviceReconnectWatch::DeviceReconnectWatch(DeviceConnectivityController& connectivity, Callback callback,
                                           std::string routeName)
    : _connectivity(connectivity),
      _callback(std::move(callback)),
      _routeName(std::move(routeName)),
      _wasOffline(connectivity.isOffline()),
      _connection(QObject::connect(&connectivity, &DeviceConnectivityController::isOfflineChanged,
                                   [this] { onOfflineChanged(); })) {}

DeviceReconnectWatch::~DeviceReconnectWatch() { dispose(); }

// The slot captures a bare this, so the connection must not outlast the watch; a second call finds
// it already cut and does nothing.
void DeviceReconnectWatch::dispose() { QObject::disconnect(_connection); }

void DeviceReconnectWatch::onOfflineChanged() {
    const bool offline = _connectivity.isOffline();
    const bool cameBack = _wasOffline && !offline;
    // Updated whatever the route is, so a return on another page is used up and not replayed
    // later.
    _wasOffline = offline;
    if (cameBack && _connectivity.currentRouteName() == _routeName) base::spawn(runRefresh(_callback));
}

std::unique_ptr<DeviceReconnectWatch> watchDeviceReconnect(DeviceReconnectWatch::Callback callback,
                                                           std::string routeName,
                                                           DeviceConnectivityController* connectivity) {
    if (connectivity == nullptr) return nullptr;
    return std::make_unique<DeviceReconnectWatch>(*connectivity, std::move(callback), std::move(routeName));
}

}  // namespace lumvale
