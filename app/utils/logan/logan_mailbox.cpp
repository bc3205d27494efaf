#include "app/utils/logan/logan_mailbox.h"

#include <QMetaObject>

namespace lumvale {

std::shared_ptr<LoganMailbox> LoganMailbox::open(Handler handler) {
    return std::shared_ptr<LoganMailbox>(new LoganMailbox(std::move(handler)));
}

LoganMailbox::LoganMailbox(Handler handler) : _receiver(new QObject), _handler(std::move(handler)) {}

LoganMailbox::~LoganMailbox() { close(); }

bool LoganMailbox::send(LoganMessage message) {
    std::lock_guard lock(_mutex);
    if (_closed) return false;
    // The queued call holds the port, so it stays valid until delivered or dropped.
    return QMetaObject::invokeMethod(
        _receiver, [self = shared_from_this(), message = std::move(message)]() mutable { self->deliver(std::move(message)); },
        Qt::QueuedConnection);
}

void LoganMailbox::close() {
    std::lock_guard lock(_mutex);
    if (_closed) return;
    _closed = true;
    // Deleted on its own thread; queued calls to it are discarded with it (or
    // when that thread ends, if its loop has stopped).
    _receiver->deleteLater();
}

void LoganMailbox::deliver(LoganMessage message) {
    {
        std::lock_guard lock(_mutex);
        if (_closed) return;
    }
    _handler(std::move(message));
}

}  // namespace lumvale
