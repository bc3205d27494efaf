#pragma once
// The configuration applied to the running tunnel and its version. The tunnel
// runtime builds a new ledger at every tunnel start (version 0, a copy of the
// configuration it has just applied) and records each configuration it applies
// of its own, so that a change planned against an older version can be told
// apart from the current one.
//
// A plain value owned by the tunnel runtime; UI thread only like its owner.
// It holds private copies and answers copies. It does not check that the
// engine really holds the configuration: its owner records only what it applied.
#include "app/network/_models/net_config.h"
#include "app/network/session/access_mode/access_mode_update_plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

class RuntimeConfigLedger {
public:
    explicit RuntimeConfigLedger(NetConfig config) : _config(std::move(config)) {}

    NetConfig config() const { return _config.deepCopy(); }
    std::int64_t version() const { return _version; }

    // Keeps a copy of `config` and raises the version when it has peers, can
    // run a tunnel and renders a tunnel configuration text different from the
    // kept one; answers whether it changed.
    bool recordDynamicConfig(const NetConfig& config);

    // An access-mode change planned against the kept configuration and version.
    // Throws as AccessModeUpdatePlan::create does.
    AccessModeUpdatePlan createPlan(const NetConfig& requested, const std::optional<Connection>& firstConnection,
                                    std::string updateId) const;
    // Keeps the plan's target configuration and version, unless the version
    // moved since the plan was made; answers whether it did.
    bool commit(const AccessModeUpdatePlan& plan);

private:
    NetConfig _config;
    std::int64_t _version = 0;
};

}  // namespace lumvale
