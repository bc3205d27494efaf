#pragma once
// The kernel's list of network links as route netlink gives it, in the network
// namespace of the calling thread: the same view as the interface address
// list, whereas sysfs shows the links of the namespace it was mounted in (a
// process that entered another namespace without mounting it anew sees the
// first one's links there).
//
// Thread rule: any thread; each call opens a socket of its own. Not
// guaranteed: a list consistent with an address list read before or after it.
#include <cstdint>
#include <map>
#include <string>

namespace runner {

struct LinkFacts {
    unsigned short type = 0;  // ARPHRD_*
    std::string kind;         // the link's driver kind ("veth", "tun", "wireguard", "bridge"); empty for hardware
    bool port = false;        // enslaved to another link (a bridge's or a bond's port)
};

// Keyed by the link's name.
using LinkList = std::map<std::string, LinkFacts>;

// Reads the whole list; returns 0 or errno.
uint32_t ReadLinkList(LinkList& links);

}  // namespace runner
