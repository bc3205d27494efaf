#pragma once
// The control-plane connection's known API addresses: the in-memory list, newest
// working first, and the last address that worked, beside their stored copy (the
// network store). One per application: the owner builds it over the opened
// storage and hands it to the connection adapter, the bypass resolver and the
// endpoint service.
//
// Thread rule: UI thread only. Not guaranteed: the in-memory values and the stored
// copy agree; each writer updates both in its own order.
#include "app/storage/stores/control_plane_address_store.h"

#include <string>
#include <vector>

namespace lumvale {

class AppGlobalData {
public:
    explicit AppGlobalData(ControlPlaneAddressStore& stored) : _stored(stored) {}
    AppGlobalData(const AppGlobalData&) = delete;
    AppGlobalData& operator=(const AppGlobalData&) = delete;

    // The stored copy of the addresses.
    ControlPlaneAddressStore& stored() const { return _stored; }

    // Known addresses of the API host, newest working first; empty at start.
    std::vector<std::string> serverIps;
    // The API address that worked last; empty until one did.
    std::string lastServerIp;

private:
    ControlPlaneAddressStore& _stored;
};

}  // namespace lumvale
