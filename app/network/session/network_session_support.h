#pragma once
// What the session coordinator's source files share: how they describe and
// sort the errors they log, which tunnel stages count as up, and how a
// resumed coroutine finds its coordinator gone.
#include "app/awg/core/awg_event.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/utils/logan/crash_reporter.h"
#include "tunnel_plugin/tunnel_runtime_error.h"
#include "base/async/combinators.h"
#include "base/async/error_of.h"
#include "base/async/lifetime.h"
#include "base/async/uncaught.h"
#include "base/json.h"

#include <exception>
#include <optional>
#include <string>

namespace lumvale::session_support {

// The session's log tag.
inline const std::string kLogTag = "Network";

// An error for a log line that also carries its text and where it was noticed.
inline std::string describeWithTrace(const std::exception_ptr& error) {
    return std::string(base::describeException(error)) + "\n" +
           CrashReporter::currentStack().value_or("stack unavailable");
}

// The diagnostic details of most session events.
inline base::Json networkDetails(const std::string& networkId) { return {{"networkId", networkId}}; }

// The first entry of the network's connection list, which the runtime's session targets.
inline std::optional<Connection> firstConnection(const NetworkConnectInfoM& info) {
    if (!info.connectionInfo || info.connectionInfo->connection.empty()) return std::nullopt;
    return info.connectionInfo->connection.front();
}

inline bool isUpStage(std::optional<VpnStage> stage) {
    return stage == VpnStage::connected || stage == VpnStage::reconnect;
}

// A coroutine resumed after its coordinator went away touches nothing of it.
inline void ensureAlive(const base::LifetimeWatch& alive) {
    if (!alive) throw StaleVpnOperationException("session-replaced");
}

using base::isErrorOf;

inline bool isTimeout(const std::exception_ptr& error) { return isErrorOf<base::TimeoutException>(error); }

}  // namespace lumvale::session_support
