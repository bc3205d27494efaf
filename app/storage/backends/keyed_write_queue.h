#pragma once
// The writes of a backend, one key at a time: a write of a key begins once every
// write of that key asked for before it has finished, successfully or not, so a
// write's read-back sees its own value. Writes of different keys do not wait for
// each other. UI thread only. The queue may be destroyed while writes are under
// way (its backend going away with the client): a write already begun completes,
// one still waiting never begins and fails with StorageStateError.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lumvale {

class KeyedWriteQueue {
public:
    // `storageName` begins the text of the error of a write that never began.
    explicit KeyedWriteQueue(std::string storageName);

    // The outcome of `write`, begun at once when nothing of `key` is pending.
    base::Future<void> run(std::string key, std::function<base::Future<void>()> write);

private:
    struct PendingWrite {
        std::uint64_t ticket;
        base::Future<void> operation;
    };

    static base::Future<void> _writeAfter(std::optional<base::Future<void>> previous, base::LifetimeWatch alive,
                                          std::string closedMessage, std::function<base::Future<void>()> write);

    std::string _storageName;
    std::map<std::string, PendingWrite> _writeChains;
    std::uint64_t _nextTicket = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
