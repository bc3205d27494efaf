#pragma once
// What every control-plane call uses that lives longer than the call: the tokens
// it sends, the storage a rejected session clears, the host's connectivity
// facility, the app shell, the known API addresses with the bypass resolver
// that its connections race over, and the recorder of the HTTP log. The owner of the
// application builds one and hands it to the client; each call reads it, none
// keeps it. A call still running when the context goes ends as cancelled and
// reaches none of it: the calls watch its lifetime.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/network_connectivity.h"
#include "base/async/lifetime.h"

namespace lumvale {

class AppGlobalData;
class AppStorage;
class BypassResolver;
class LoganHttpRecorder;

struct ControlPlaneContext {
    const ControlPlaneTokens& tokens;
    // Signs the user out of storage when the control plane rejects the session.
    AppStorage& storage;
    // Null where the host has no connectivity facility: then nothing is asked.
    NetworkConnectivity* connectivity;
    ShellPorts shell;
    AppGlobalData& apiAddresses;
    BypassResolver& bypass;
    LoganHttpRecorder& httpLog;
    // Ends with the context (and so with the owner's objects it refers to).
    base::Lifetime lifetime;
};

}  // namespace lumvale
