#pragma once
// What the speed test reads of the network session: the status, whether the
// tunnel's transport is up, the current connect info, the selected network's
// device model, and change notifications. The application's owner answers it over
// the network controller.
//
// Thread rule: UI thread only; a listener runs synchronously on every change, until
// its context or the network controller goes.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_status.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class SpeedTestNetwork {
public:
    virtual ~SpeedTestNetwork() = default;
    virtual NetworkStatus status() const = 0;
    virtual bool isVpnTransportUp() const = 0;
    virtual std::optional<NetworkConnectInfoM> connectInfoM() const = 0;
    virtual std::optional<std::string> selectedDeviceModel() const = 0;
    // Calls `listener` on every change while `context` lives; the connection ends
    // by itself with either side.
    virtual QMetaObject::Connection listen(QObject* context, std::function<void()> listener) = 0;
};

}  // namespace lumvale
