#include "app/storage/backends/keyed_write_queue.h"

#include "app/storage/backends/storage_errors.h"

#include <exception>

namespace lumvale {

KeyedWriteQueue::KeyedWriteQueue(std::string storageName) : _storageName(std::move(storageName)) {}

base::Future<void> KeyedWriteQueue::run(std::string key, std::function<base::Future<void>()> write) {
    std::optional<base::Future<void>> previous;
    if (const auto pending = _writeChains.find(key); pending != _writeChains.end()) {
        previous = pending->second.operation;
    }
    const std::uint64_t ticket = ++_nextTicket;
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Future<void> operation =
        _writeAfter(std::move(previous), alive, _storageName + " closed before writing " + key, std::move(write));
    _writeChains[key] = PendingWrite{ticket, operation};
    std::exception_ptr failure;
    try {
        co_await operation;
    } catch (...) {
        failure = std::current_exception();
    }
    // A later write of the key may have taken the slot; then it is that one's.
    // A queue gone meanwhile took its slots with it.
    if (alive) {
        const auto pending = _writeChains.find(key);
        if (pending != _writeChains.end() && pending->second.ticket == ticket) _writeChains.erase(pending);
    }
    if (failure) std::rethrow_exception(failure);
}

base::Future<void> KeyedWriteQueue::_writeAfter(std::optional<base::Future<void>> previous, base::LifetimeWatch alive,
                                                std::string closedMessage, std::function<base::Future<void>()> write) {
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // The earlier write's failure is reported to its own caller.
        }
        if (!alive) throw StorageStateError(closedMessage);
    }
    co_await write();
}

}  // namespace lumvale
