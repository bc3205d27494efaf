/*
 * Supplies the tunnel's two system services on Linux, each call making a new object that the
 * caller owns.
 */
#include "app/provider/tunnel_platform.h"

#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/posix/posix_interrupt_signal.h"

namespace lumvale {

std::unique_ptr<StreamOwnerLookup> makeStreamOwnerLookup() { return std::make_unique<LinuxStreamOwnerLookup>(); }

std::unique_ptr<InterruptSignal> makeInterruptSignal() { return std::make_unique<PosixInterruptSignal>(); }

}  // namespace lumvale
