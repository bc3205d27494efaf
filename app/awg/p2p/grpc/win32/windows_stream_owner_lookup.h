#pragma once
// The owner of a loopback connection's remote end on Windows: the account of
// the process that owns the connecting socket (the TCP table's owning process,
// then that process's token user). Trusted: the account this process runs as,
// the system account (LocalSystem, as the tunnel service runs) and the tunnel
// service's own account when its SID is given. A process whose token cannot
// be read is not trusted.
//
// Thread rule: const and stateless; any thread. Qt-free. Not guaranteed: a
// socket that closes between the accept and the lookup is not found.
#include "app/awg/p2p/grpc/stream_owner_lookup.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

class WindowsStreamOwnerLookup final : public StreamOwnerLookup {
public:
    // `tunnelServiceSid`: the string form ("S-1-5-...") of the tunnel
    // service's account, when it runs under an account of its own.
    explicit WindowsStreamOwnerLookup(std::optional<std::wstring> tunnelServiceSid = std::nullopt)
        : _tunnelServiceSid(std::move(tunnelServiceSid)) {}

    std::optional<StreamOwner> ownerOf(const LoopbackConnection& connection) const override;

    // The process owning the socket whose local end is a loopback address at
    // `localPort` and whose remote end a loopback address at `remotePort`.
    static std::optional<std::uint32_t> loopbackSocketProcess(int localPort, int remotePort);
    // The account of process `pid` and whether it is trusted.
    StreamOwner ownerForProcess(std::uint32_t pid) const;

private:
    std::optional<std::wstring> _tunnelServiceSid;
};

}  // namespace lumvale
