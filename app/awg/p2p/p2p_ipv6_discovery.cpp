/*
 * Picks one global IPv6 address of this host and explains the choice in a single log line.
 * collectP2PIpv6 turns the enumeration into two lists, the IPv6 records and a LAN match for each
 * interface that has a non-loopback address. selectP2PIpv6 ranks the records, and
 * describeP2PIpv6Discovery walks them again to count how many passed each filter. Its filters must
 * stay in step with the selection's, or the line would explain a different decision from the one
 * taken.
 */
#include "app/awg/p2p/p2p_ipv6_discovery.h"

#include "app/awg/p2p/gateway_util.h"
#include "app/awg/p2p/p2p_candidate.h"
#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

namespace {

// The result is a view into the argument and lives only as long as that text. A text of blanks
// alone must return early, because substr from npos would throw.
std::string_view trim(std::string_view t) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = t.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return t.substr(first, t.find_last_not_of(blanks) - first + 1);
}

bool isIpv6Text(const std::string& address) {
    // Without a "%" find gives npos and substr keeps the whole text, so scoped and unscoped
    // addresses take the same path.
    const std::string_view unscoped = std::string_view(address).substr(0, address.find('%'));
    const auto parsed = IpAddress::parse(unscoped);
    return parsed && !parsed->isIpv4();
}

}  // namespace

// Each usable record gets a rank: 2 on the interface with the LAN address, 1 on a preferred
// interface, 0 on another one that does not look virtual. The comparison is strict, so the first
// record of the highest rank wins: with ranks 0, 1, 1, 2 the choice moves to the second record and
// then to the fourth. Starting at -1 lets a record of rank 0 be chosen when nothing better exists.
std::optional<std::string> selectP2PIpv6(const std::vector<P2PIpv6Address>& records) {
    std::optional<std::string> choice;
    int choiceRank = -1;
    for (const auto& r : records) {
        if (GatewayUtil::isLikelyVirtualInterface(r.interfaceName)) continue;
        std::string_view address = trim(r.address);
        address = address.substr(0, address.find('%'));
        const auto normalized = normalizeP2PIpv6(address);
        if (!normalized) continue;
        const int rank = r.lanMatch ? 2 : GatewayUtil::isPreferredLanInterface(r.interfaceName) ? 1 : 0;
        if (rank > choiceRank) {
            choice = normalized;
            choiceRank = rank;
        }
    }
    return choice;
}

std::string describeP2PIpv6Discovery(const std::vector<P2PIpv6Address>& records, const P2PLanMatchByInterface& lanMatch,
                                     const std::optional<std::string>& selection) {
    int scoped = 0, global = 0, eligible = 0;
    std::string selectedInterface = "none";
    for (const auto& r : records) {
        scoped += r.address.find('%') != std::string::npos ? 1 : 0;
        const auto normalized = normalizeP2PIpv6(r.address);
        if (!normalized) continue;
        ++global;
        if (GatewayUtil::isLikelyVirtualInterface(r.interfaceName)) continue;
        ++eligible;
        if (selection && *normalized == *selection) selectedInterface = r.interfaceName;
    }
    // The tests run from the earliest filter to the last, so the line names the first stage that
    // left nothing. Two global addresses that both sit on virtual interfaces give global 2,
    // eligible 0 and "globalIpv6VirtualOnly".
    const char* result = records.empty() ? "noIpv6Enumerated"
                         : global == 0   ? "noGlobalIpv6"
                         : eligible == 0 ? "globalIpv6VirtualOnly"
                         : !selection    ? "selectionFailed"
                                         : "selected";
    std::string details;
    for (const auto& [name, matches] : lanMatch) {
        int ipv6 = 0, ipv6Global = 0;
        for (const auto& r : records) {
            if (r.interfaceName != name) continue;
            ++ipv6;
            ipv6Global += normalizeP2PIpv6(r.address) ? 1 : 0;
        }
        details += (details.empty() ? "" : "|") + name + "{ipv6=" + std::to_string(ipv6) +
                   ",global=" + std::to_string(ipv6Global) +
                   ",virtual=" + text_util::boolText(GatewayUtil::isLikelyVirtualInterface(name)) +
                   ",preferred=" + text_util::boolText(GatewayUtil::isPreferredLanInterface(name)) +
                   ",lanMatch=" + text_util::boolText(matches) + "}";
    }
    return "P2P IPv6 interfaces=" + std::to_string(lanMatch.size()) + " ipv6Addresses=" + std::to_string(records.size()) +
           " scopedAddresses=" + std::to_string(scoped) + " globalAddresses=" + std::to_string(global) +
           " eligibleAddresses=" + std::to_string(eligible) + " result=" + result +
           " selectedInterface=" + selectedInterface + " details=" + (details.empty() ? "none" : details);
}

std::optional<std::string> collectP2PIpv6(const P2PInterfaceEnumerator& interfaces,
                                          const std::optional<std::string>& lanIpv4,
                                          const std::function<void(const std::string&)>& log) {
    std::vector<P2PIpv6Address> records;
    P2PLanMatchByInterface lanMatch;
    for (const P2PNetworkInterface& i : interfaces.list()) {
        // Loopback addresses are no interface's for this purpose.
        std::vector<std::string> addresses;
        for (const auto& a : i.addresses) {
            const auto parsed = IpAddress::parse(std::string_view(a).substr(0, a.find('%')));
            // An address that does not parse is kept here and dropped later by isIpv6Text, but it
            // still makes its interface count as present.
            if (!parsed || !parsed->isLoopback()) addresses.push_back(a);
        }
        // An interface left without addresses gets no lanMatch entry, so it is missing from the
        // interface count and the details.
        if (addresses.empty()) continue;
        // This compares texts, so the LAN address must be spelled as the enumeration spells it.
        // Without a LAN address no interface matches, and rank 1 is the best a record can reach.
        const bool matches =
            lanIpv4 && std::find(addresses.begin(), addresses.end(), *lanIpv4) != addresses.end();
        lanMatch.emplace_back(i.name, matches);
        for (const auto& a : addresses) {
            // The address is stored with its zone, which the description needs for its scoped
            // count; the selection strips it.
            if (isIpv6Text(a)) records.push_back({i.name, a, matches});
        }
    }
    const auto selection = selectP2PIpv6(records);
    // Logged before returning and also when nothing was selected, since that is when the counts
    // are needed.
    log(describeP2PIpv6Discovery(records, lanMatch, selection));
    return selection;
}

}  // namespace lumvale
