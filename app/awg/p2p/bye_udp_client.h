#pragma once
// Tells the peer that this client leaves: the datagram {"api":"/p2p/peer/remove"}
// sent three times, 100 ms apart, to UDP port 59491 of the peer, from a
// short-lived worker that reports by message and then ends by itself:
//
//   {"tag": "printLogToLocation", "data": {"module": "bye_udp_client", "message", "persist": true}}
//   {"tag": "NotifyFinish", "success", "attempts", "elapsedMs", "error"?}   once, at the end
//
// Thread rule: the worker's thread. Nothing is retried beyond the three sends.
#include "app/awg/p2p/p2p_worker_threads.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/logan_mailbox.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QUdpSocket>

#include <memory>
#include <string>

namespace lumvale {

// The removal worker's start arguments, in their order.
struct ByeUdpWorkerArgs {
    std::string target;  // an IP address literal
    int port = 59491;
    std::shared_ptr<LoganMailbox> replyPort;
    base::Clock* clock = nullptr;  // must outlive the worker
};

class ByeUdpClient {
public:
    static constexpr const char* kDatagram = R"({"api":"/p2p/peer/remove"})";
    static constexpr int kSends = 3;
    static constexpr base::Duration kGap{100};

    ByeUdpClient(IpAddress server, int port, std::shared_ptr<LoganMailbox> replyPort, base::Clock& clock,
                 base::Future<void> stopping);

    // Always ends with one NotifyFinish.
    base::Future<void> start();
    void printAction(const std::string& line) const;

private:
    base::Future<void> _sendAll();

    IpAddress _server;
    int _port;
    std::shared_ptr<LoganMailbox> _replyPort;
    base::Clock& _clock;
    base::Future<void> _stopping;
    std::unique_ptr<QUdpSocket> _socket;  // open only while sending
};

// The removal worker's entry: a target that is no IP literal ends it at once, without messages.
std::shared_ptr<void> byeUdpWorker(ByeUdpWorkerArgs args, P2PWorkerLoop& loop);

}  // namespace lumvale
