/*
 * Turns the collector's entries into the list of maps that the channel sends. Each path through
 * the handler uses the result once and then returns.
 */
#include "runner/lan_bypass_channel.h"

#include <string>

namespace runner {

void HandleLanBypassCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                         const LanAddressCollector& collect) {
    if (call.method != "getCurrentLanAddresses") {
        result->notImplemented();
        return;
    }
    std::vector<LanAddressEntry> entries;
    const uint32_t error = collect(entries);
    if (error != 0) {
        // The number travels as text: error 13 is sent as "13".
        result->error("lan_snapshot_failed", std::to_string(error));
        return;
    }
    // With no entries this stays an empty list, which is still a success.
    engine::EncodableList list;
    list.reserve(entries.size());
    for (const auto& entry : entries) {
        list.emplace_back(engine::EncodableMap{
            {"IPAddress", entry.ip},
            {"PrefixLength", static_cast<int32_t>(entry.prefixLength)},
            {"HardwareInterface", true},
            {"InterfaceAlias", entry.alias},
            {"InterfaceDescription", entry.description},
        });
    }
    result->success(std::move(list));
}

}  // namespace runner
