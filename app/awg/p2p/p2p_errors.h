#pragma once
// The errors of the P2P control transport and its worker. what() is the
// message the callers compare; the diagnostic (p2p_worker_error_diagnostic.h)
// classifies them without ever writing the message.
#include <stdexcept>
#include <string>

namespace lumvale {

// An operation was called in a state that does not allow it.
class P2PStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The worker thread could not be started.
class P2PWorkerSpawnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error that reached the main side as text only (an uncaught error of the worker).
class P2PRemoteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumvale
