/*
 * Runs a datagram sender in a worker and turns its messages into one result for the caller. Three
 * mailboxes listen: replies and errors can settle the shared exchange, an exit is ignored. The
 * caller waits for the exchange under a time limit, then kills the worker and closes the mailboxes
 * on success and failure alike.
 */
#include "app/awg/p2p/p2p_peer_removal.h"

#include "app/awg/p2p/bye_udp_client.h"
#include "base/async/combinators.h"

#include <exception>
#include <memory>

namespace lumvale {
namespace {

constexpr char kWorkerDebugName[] = "Lumvale-P2P-PeerRemoval";
constexpr char kFinished[] = "NotifyFinish";

// One exchange with the worker: the first error wins, the first ending completes.
struct RemovalExchange {
    base::Completer<void> done;
    std::exception_ptr error;

    void finish(std::exception_ptr failure = nullptr) {
        // The error is stored before the completion, so the waiter finds it when it resumes.
        if (failure && !error) error = failure;
        if (!done.isCompleted()) done.complete();
    }
};

std::string fieldText(const base::Json& map, const char* key) {
    const base::Json* value = base::json::member(map, key);
    // A missing member reads the same as an explicit JSON null; texts come out without their
    // quotes.
    if (value == nullptr) return "null";
    return value->is_string() ? value->get<std::string>() : value->dump();
}

void onReply(RemovalExchange& exchange, const base::Json& message, const std::function<void(const std::string&)>& log) {
    // The bare text form carries no status and counts as success.
    if (message.is_string() && message.get<std::string>() == kFinished) return exchange.finish();
    if (!message.is_object()) return;
    const std::optional<std::string> tag = base::json::string(message, "tag");
    if (tag == kFinished) {
        const base::Json* success = base::json::member(message, "success");
        // Only a boolean true is success; a missing flag or the text "true" ends the exchange with
        // an error.
        if (success != nullptr && success->is_boolean() && success->get<bool>()) return exchange.finish();
        return exchange.finish(std::make_exception_ptr(P2PPeerRemovalError(
            "Peer removal sender failed attempts=" + fieldText(message, "attempts") + " error=" + fieldText(message, "error"))));
    }
    if (tag == "printLogToLocation") {
        const base::Json* data = base::json::member(message, "data");
        if (data != nullptr && data->is_object() && base::json::member(*data, "message") != nullptr) {
            log(fieldText(*data, "message"));
        }
    }
}

}  // namespace

base::Future<void> P2PPeerRemoval::notify(std::string target, P2PWorkerThreads& threads, base::Clock& clock,
                                          std::function<void(const std::string&)> log) {
    auto exchange = std::make_shared<RemovalExchange>();
    // The handlers share ownership of the exchange, so a message handled late still finds it
    // alive.
    const std::shared_ptr<LoganMailbox> replyPort =
        LoganMailbox::open([exchange, log](LoganMessage message) { onReply(*exchange, message.value, log); });
    const std::shared_ptr<LoganMailbox> exitPort = LoganMailbox::open([](LoganMessage) {});
    const std::shared_ptr<LoganMailbox> errorPort = LoganMailbox::open([exchange](LoganMessage message) {
        exchange->finish(std::make_exception_ptr(P2PPeerRemovalError("Peer removal worker failed: " + message.value.dump())));
    });

    std::unique_ptr<P2PWorkerHandle> worker;
    // The failure is held back so that the cleanup runs before it is rethrown.
    std::exception_ptr failure;
    try {
        // When the start throws, worker stays null and the kill below is skipped.
        worker = threads.spawn({kWorkerDebugName,
                                [args = ByeUdpWorkerArgs{target, kPort, replyPort, &clock}](P2PWorkerLoop& loop) {
                                    return byeUdpWorker(args, loop);
                                },
                                exitPort, errorPort});
        const base::Future<void> reported = base::timeout(exchange->done.future(), kResultLimit, clock);
        co_await reported;
        if (exchange->error) std::rethrow_exception(exchange->error);
    } catch (...) {
        failure = std::current_exception();
    }
    if (worker) worker->kill();
    for (const auto& port : {replyPort, exitPort, errorPort}) port->close();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lumvale
