#pragma once
// The errors the tunnel runtime raises itself. Each has a type name that stays
// the same whatever the compiler calls the class (log lines print it after
// "type=" and "errorType="), and what() is its one-line text form, which the
// permission-refusal rule and the logs read.
//
// Errors the tunnel plug-in reports arrive as engine::PlatformException, whose
// text holds its code and message; the channel raises that type too for its
// own platform failures, so callers read one kind of platform error.
#include <stdexcept>
#include <string>

namespace lumvale {

class TunnelRuntimeError : public std::runtime_error {
public:
    const std::string& typeName() const { return _typeName; }

protected:
    TunnelRuntimeError(std::string typeName, const std::string& text)
        : std::runtime_error(text), _typeName(std::move(typeName)) {}

private:
    std::string _typeName;
};

// A caller passed a value outside what the operation accepts; nothing was done.
class TunnelArgumentError : public TunnelRuntimeError {
public:
    TunnelArgumentError(const std::string& argumentName, const std::string& message)
        : TunnelRuntimeError("TunnelArgumentError",
                             "Invalid argument (" + argumentName + "): " + message),
          _argumentName(argumentName),
          _message(message) {}
    const std::string& argumentName() const { return _argumentName; }
    const std::string& message() const { return _message; }

private:
    std::string _argumentName;
    std::string _message;
};

// The operation cannot go on in the state it found ("VPN_NOT_AUTHORIZED", a
// version that does not match).
class TunnelStateError : public TunnelRuntimeError {
public:
    explicit TunnelStateError(const std::string& message)
        : TunnelRuntimeError("TunnelStateError", "Bad state: " + message), _message(message) {}
    const std::string& message() const { return _message; }

private:
    std::string _message;
};

// A reply of the plug-in does not have the form the runtime relies on.
class TunnelFormatError : public TunnelRuntimeError {
public:
    explicit TunnelFormatError(const std::string& message)
        : TunnelRuntimeError("TunnelFormatError", "Format error: " + message), _message(message) {}
    const std::string& message() const { return _message; }

private:
    std::string _message;
};

// A native operation, session step or start that was superseded or cancelled.
// Never retried.
class StaleVpnOperationException : public TunnelRuntimeError {
public:
    explicit StaleVpnOperationException(const std::string& operationId)
        : TunnelRuntimeError("StaleVpnOperationException",
                             "VPN operation " + operationId + " is no longer authoritative."),
          _operationId(operationId) {}
    const std::string& operationId() const { return _operationId; }

private:
    std::string _operationId;
};

}  // namespace lumvale
