#pragma once
// The control-plane stand-in's network over the data plane, and the file that
// carries its far end from the data-plane stand-in program to the
// control-plane stand-in program (it holds the client's private key: only its
// owner may read it).
//
// Thread rule: free functions.
#include "standins/control_plane/in_memory_control_plane.h"

#include <string>

namespace lumvale::standin {

// A network whose tunnel runs over the data plane: the cloud peer is the
// device, the target its tunnel address.
NetworkRecord dataPlaneNetwork(DataPlanePeer peer, std::string networkId, std::string networkName);

// Both throw std::runtime_error naming the file and what is wrong.
void writeDataPlanePeer(const std::string& path, const DataPlanePeer& peer);
DataPlanePeer readDataPlanePeer(const std::string& path);

}  // namespace lumvale::standin
