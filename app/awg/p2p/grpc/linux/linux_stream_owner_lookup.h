#pragma once
// The owner of a loopback connection's remote end on Linux: the uid of the
// connecting socket, as the kernel lists it in /proc/net/tcp and tcp6.
// Trusted: this process's effective uid, root (the system account) and the
// tunnel service's uid when one is given.
//
// Thread rule: const and stateless; any thread. Not guaranteed: a socket that
// closes between the accept and the lookup is not found (answers none).
#include "app/awg/p2p/grpc/stream_owner_lookup.h"

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace lumvale {

class LinuxStreamOwnerLookup final : public StreamOwnerLookup {
public:
    explicit LinuxStreamOwnerLookup(std::optional<uid_t> tunnelServiceUid = std::nullopt)
        : _tunnelServiceUid(tunnelServiceUid) {}

    std::optional<StreamOwner> ownerOf(const LoopbackConnection& connection) const override;
    // The account of `uid` and whether it is trusted.
    StreamOwner ownerFor(uid_t uid) const;

    // The uid of the row of a /proc/net/tcp or tcp6 table whose local end is
    // a loopback address at `localPort` and whose remote end a loopback
    // address at `remotePort`; none when no row matches or the text is not
    // such a table.
    static std::optional<uid_t> loopbackSocketUid(std::string_view table, int localPort, int remotePort);

private:
    std::optional<uid_t> _tunnelServiceUid;
};

}  // namespace lumvale
