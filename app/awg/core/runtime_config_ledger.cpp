/*
 * Keeps the applied configuration with a version that moves on each change, so that plans made
 * earlier can be refused. Changes arrive either directly, judged by their rendered text, or
 * through a plan committed later.
 */
#include "app/awg/core/runtime_config_ledger.h"

#include <exception>
#include <optional>
#include <string>

namespace lumvale {
namespace {

// The rendered text, or none when the configuration cannot be rendered.
std::optional<std::string> renderedText(const NetConfig& config) {
    try {
        return config.awgGoConfig();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool RuntimeConfigLedger::recordDynamicConfig(const NetConfig& config) {
    if (!config.peers || config.peers->empty() || !config.isAvailability()) return false;
    // Two configurations with the same text count as equal, whatever else differs. When the kept
    // one cannot be rendered, any text differs from it and is recorded.
    const std::optional<std::string> text = renderedText(config);
    // A configuration that cannot be rendered was never applied as text.
    if (!text || text == renderedText(_config)) return false;
    _config = config.deepCopy();
    ++_version;
    return true;
}

AccessModeUpdatePlan RuntimeConfigLedger::createPlan(const NetConfig& requested,
                                                    const std::optional<Connection>& firstConnection,
                                                    std::string updateId) const {
    return AccessModeUpdatePlan::create(requested, _version, _config, firstConnection, std::move(updateId));
}

bool RuntimeConfigLedger::commit(const AccessModeUpdatePlan& plan) {
    // A plan expecting version 3 is refused once a recorded configuration has moved the ledger to
    // 4.
    if (plan.expectedVersion != _version) return false;
    _config = plan.targetConfig.deepCopy();
    _version = plan.targetVersion;
    return true;
}

}  // namespace lumvale
