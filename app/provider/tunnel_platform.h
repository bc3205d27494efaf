#pragma once
// What the tunnel runtime's local gRPC server needs of the system the
// application runs on: who may open an engine stream, and the process's
// interrupt. Each system's variant file defines both.
#include "app/awg/p2p/grpc/interrupt_signal.h"
#include "app/awg/p2p/grpc/stream_owner_lookup.h"

#include <memory>

namespace lumvale {

std::unique_ptr<StreamOwnerLookup> makeStreamOwnerLookup();
std::unique_ptr<InterruptSignal> makeInterruptSignal();

}  // namespace lumvale
