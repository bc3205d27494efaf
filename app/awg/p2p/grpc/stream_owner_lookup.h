#pragma once
// Who may open an engine stream. The stream carries every configuration write
// to the engine and brings back peer events and acknowledgements that move
// routes, so the server accepts a connection only when the process at its
// remote end runs as this user, the system account or the tunnel service.
// Qt-free: the Windows lookup shares this header.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// One accepted connection on the loopback interface, by its two ports.
struct LoopbackConnection {
    int serverPort = 0;  // our listening port
    int clientPort = 0;  // the port of the connecting socket
};

// The account owning the connecting socket, as written in log lines, and
// whether that account may be the engine.
struct StreamOwner {
    std::string account;
    bool trusted = false;
};

// Finds the owner of the remote end of a loopback connection.
// Thread rule: called on gRPC's threads, possibly several at once; an
// implementation keeps no mutable state. Not guaranteed: an owner for a
// connection whose client has already closed its socket (answers none).
class StreamOwnerLookup {
public:
    virtual ~StreamOwnerLookup() = default;
    virtual std::optional<StreamOwner> ownerOf(const LoopbackConnection& connection) const = 0;
};

// The client port of a gRPC peer text ("ipv4:127.0.0.1:50123",
// "ipv6:[::1]:50123", brackets possibly percent-encoded) when its address is a
// loopback address; none for anything else.
std::optional<int> loopbackPeerPort(std::string_view grpcPeer);

}  // namespace lumvale
