#pragma once
// The P2P control worker of one negotiation round: its start arguments and
// its entry. The worker owns a P2PTcpClient and runs the local network
// collection; it talks to the main side only by copied messages:
//
//   worker -> main (event port)  {"workerEvent": "entry"|"ready"|"connectReceived", ...},
//                                {"log": line}, {"tag": "printLogToLocation", "data": ...},
//                                {"terminated": true}, {"id", "value"} | {"id", "error", "diagnostic"}
//   main -> worker (commands)    {"id", "operation": "connect"|"collect"|"request", "value"?},
//                                {"operation": "shutdown"}
//
// Thread rule: the entry and everything it makes run on the worker's thread.
#include "app/awg/p2p/p2p_local_network_collection.h"
#include "app/awg/p2p/p2p_worker_threads.h"
#include "app/network/_models/net_config.h"
#include "app/utils/logan/logan_mailbox.h"
#include "base/async/clock.h"

#include <memory>
#include <string>

namespace lumvale {

// The start arguments, copied into the worker, in their order.
struct P2PTcpWorkerArgs {
    std::shared_ptr<LoganMailbox> eventPort;
    std::string target;
    int controlPort = 58080;
    NetConfig config;
    int wireGuardPort = 0;
    base::Duration attemptLimit{2000};
    base::Duration requestLimit{3000};
    std::shared_ptr<const P2PLocalNetworkCollection> collector;
    base::Duration longRequestLimit{15000};
    // Time for the worker's limits; must outlive the worker.
    base::Clock* clock = nullptr;
};

// The worker's entry (`_p2pTcpWorker`): reports entry and ready, then serves commands.
std::shared_ptr<void> p2pTcpWorker(P2PTcpWorkerArgs args, P2PWorkerLoop& loop);

}  // namespace lumvale
