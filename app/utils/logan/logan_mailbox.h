#pragma once
// A one-way mailbox between the UI thread and the log writer's worker: a
// message sent from any thread is copied and handed to the mailbox's handler on
// a later turn of the thread that opened the mailbox. A closed mailbox drops what
// it is sent, so a worker that was abandoned can never reach its old owner.
#include "base/json.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace lumvale {

class LoganMailbox;

// A message: a plain value, or (once, at start) the worker's request mailbox.
struct LoganMessage {
    base::Json value;
    std::shared_ptr<LoganMailbox> port;
};

class LoganMailbox : public std::enable_shared_from_this<LoganMailbox> {
public:
    using Handler = std::function<void(LoganMessage)>;

    // A mailbox whose handler runs on the calling thread, which needs an event loop.
    static std::shared_ptr<LoganMailbox> open(Handler handler);
    ~LoganMailbox();
    LoganMailbox(const LoganMailbox&) = delete;
    LoganMailbox& operator=(const LoganMailbox&) = delete;

    // From any thread; false when the mailbox is closed.
    bool send(LoganMessage message);
    // On the opening thread; later messages, and those not yet handled, are dropped.
    void close();

private:
    explicit LoganMailbox(Handler handler);
    void deliver(LoganMessage message);

    std::mutex _mutex;
    bool _closed = false;
    QObject* _receiver;  // lives on the opening thread
    Handler _handler;
};

}  // namespace lumvale
