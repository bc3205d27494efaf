/*
 * Asks the kernel over route netlink for a dump of all links and records a few facts about each
 * under its name. ReadLinkList sends one request and reads batches until the end marker; Add
 * unpacks one link message, with InfoKind and AttributeText reading the attributes inside it. The
 * map is complete only when 0 is returned, because an error can come after some links have been
 * added.
 */
#include "runner/linux/link_list.h"

#include "runner/linux/file_descriptor.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace runner {
namespace {

// Stops at the first NUL or at the end of the payload, so the text need not be terminated: the 5
// bytes of "eth0" with its NUL give 4 characters.
std::string AttributeText(const rtattr* attribute) {
    const auto* text = static_cast<const char*>(RTA_DATA(attribute));
    const auto length = static_cast<std::size_t>(RTA_PAYLOAD(attribute));
    std::size_t end = 0;
    while (end < length && text[end] != '\0') ++end;
    return {text, end};
}

// The payload of IFLA_LINKINFO is itself a run of attributes, walked with its own remaining
// length. Links that state no kind give an empty string.
std::string InfoKind(const rtattr* linkInfo) {
    int remaining = static_cast<int>(RTA_PAYLOAD(linkInfo));
    for (auto* nested = static_cast<const rtattr*>(RTA_DATA(linkInfo)); RTA_OK(nested, remaining);
         nested = RTA_NEXT(nested, remaining)) {
        if (nested->rta_type == IFLA_INFO_KIND) return AttributeText(nested);
    }
    return {};
}

void Add(const nlmsghdr& header, LinkList& links) {
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    LinkFacts facts{.type = info->ifi_type};
    std::string name;
    int remaining = static_cast<int>(IFLA_PAYLOAD(&header));
    for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        switch (attribute->rta_type) {
            case IFLA_IFNAME: name = AttributeText(attribute); break;
            // The attribute's presence is enough: it names the link, such as a bridge, that this
            // one is a port of.
            case IFLA_MASTER: facts.port = true; break;
            case IFLA_LINKINFO: facts.kind = InfoKind(attribute); break;
            default: break;
        }
    }
    // Stored after the loop because the name may come after other attributes. A repeated name
    // replaces the earlier facts.
    if (!name.empty()) links[name] = std::move(facts);
}

}  // namespace

uint32_t ReadLinkList(LinkList& links) {
    links.clear();
    const FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    // The value is taken from errno before the descriptor's destructor runs, so closing cannot
    // change it; the same holds for the returns below.
    if (socket.get() < 0) return static_cast<uint32_t>(errno);
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.info);
    request.header.nlmsg_type = RTM_GETLINK;
    // The dump flag asks for every link instead of a single one.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    // The port id stays 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return static_cast<uint32_t>(errno);
    }
    // Larger than any one batch of a dump.
    std::vector<char> buffer(64 * 1024);
    while (true) {
        const ssize_t length = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0) return static_cast<uint32_t>(errno);
        // No end marker has been seen at this point, so an empty read is an error and not a
        // finished list.
        if (length == 0) return EIO;
        int remaining = static_cast<int>(length);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // Replies carry the sequence number of their request; anything else is not part of
            // this dump.
            if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (header->nlmsg_type == NLMSG_DONE) return 0;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                // The kernel reports a negative errno: -1 is returned as 1. Any other value
                // becomes EIO, so that an error message never yields 0.
                return static_cast<uint32_t>(error->error < 0 ? -error->error : EIO);
            }
            if (header->nlmsg_type == RTM_NEWLINK) Add(*header, links);
        }
    }
}

}  // namespace runner
