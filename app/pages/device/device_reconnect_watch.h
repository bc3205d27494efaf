#pragma once
// Runs a device page's reload when the network comes back while that page's route
// is the current one; the device list and the device detail page share it.
#include "base/async/future.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>

namespace lumvale {

class DeviceConnectivityController;

// A subscription to the connectivity controller's offline flag: it fires on a change
// from offline to online and then runs the callback when the controller's current
// route is the watched one. An error of the callback (thrown or in its future) is
// logged and goes no further.
//
// Thread rule: UI thread. The controller must outlive the watch; dropping the watch
// (or `dispose`) ends it. Not guaranteed: a callback already started runs to its end.
class DeviceReconnectWatch {
public:
    using Callback = std::function<base::Future<void>()>;

    DeviceReconnectWatch(DeviceConnectivityController& connectivity, Callback callback, std::string routeName);
    ~DeviceReconnectWatch();
    DeviceReconnectWatch(const DeviceReconnectWatch&) = delete;
    DeviceReconnectWatch& operator=(const DeviceReconnectWatch&) = delete;

    void dispose();

private:
    void onOfflineChanged();

    DeviceConnectivityController& _connectivity;
    Callback _callback;
    std::string _routeName;
    bool _wasOffline;
    QMetaObject::Connection _connection;
};

// Null when no connectivity controller is registered: nothing is watched.
std::unique_ptr<DeviceReconnectWatch> watchDeviceReconnect(DeviceReconnectWatch::Callback callback,
                                                           std::string routeName,
                                                           DeviceConnectivityController* connectivity);

}  // namespace lumvale
