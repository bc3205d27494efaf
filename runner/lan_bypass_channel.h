#pragma once
// The host's LAN-address channel: which IPv4 addresses, with their on-link
// prefix lengths, the computer holds on hardware network adapters that are up.
#include "engine/method_result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runner {

inline constexpr char kLanBypassChannel[] = "com.ostrane.lumvale/lan_bypass";

struct LanAddressEntry {
    std::string ip;            // dotted decimal
    uint8_t prefixLength = 0;  // on-link prefix
    std::string alias;         // the adapter's name, UTF-8
    std::string description;   // the adapter's description, UTF-8 ("" when there is none)
};

// Fills `entries` (cleared first) in the order the system lists adapters and
// their addresses; returns 0, or the system's error number (the entries are
// then not to be used).
using LanAddressCollector = std::function<uint32_t(std::vector<LanAddressEntry>& entries)>;

// The platform's collector: IP Helper on Windows, getifaddrs and sysfs on Linux.
uint32_t CollectLanAddresses(std::vector<LanAddressEntry>& entries);

// Answers "getCurrentLanAddresses" with one map per entry, or the error
// "lan_snapshot_failed" with the error number as its message; every other
// method name gets "not implemented". Answers exactly once, before returning.
void HandleLanBypassCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                         const LanAddressCollector& collect);

}  // namespace runner
