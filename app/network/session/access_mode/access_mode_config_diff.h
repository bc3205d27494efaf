#pragma once
// How a requested tunnel configuration differs from the running one, which
// decides whether an access-mode change can be applied in place at all.
//
// Pure functions: any thread. The comparison is textual: it does not tell
// apart two spellings of one value (a key in hex and in Base64, say), so such
// a pair counts as a change.
#include "app/network/_models/net_config.h"

#include <optional>
#include <string_view>

namespace lumvale {

// In this order: the configurations are equal (only the peer policy can
// change); they differ, but not in address, DNS, MTU or routes; they differ in
// one of those; one of them is missing.
enum class AccessModeConfigDiffKind { policyOnly, deviceOnly, nativeUpdate, restartRequired };

std::string_view accessModeConfigDiffKindName(AccessModeConfigDiffKind kind);

struct AccessModeConfigDiff {
    AccessModeConfigDiffKind kind = AccessModeConfigDiffKind::restartRequired;
};

class AccessModeConfigDiffer {
public:
    // Either configuration absent: restartRequired. Equal full fingerprints:
    // policyOnly; else different device fingerprints: nativeUpdate; else
    // deviceOnly. Never throws: a route that is not an address is compared as
    // written.
    static AccessModeConfigDiff compare(const std::optional<NetConfig>& current,
                                        const std::optional<NetConfig>& requested);
};

}  // namespace lumvale
