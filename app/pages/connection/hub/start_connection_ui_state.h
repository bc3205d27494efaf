#pragma once
// Everything the hub's views draw from the connection, as one immutable value, and
// the small types that expose it: a typed view of one field, and an access code
// handed to the hub from outside. Plain values; no thread rule of their own.
#include "app/pages/connection/hub/enums.h"

#include <QMetaType>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class StartConnectionUiState {
public:
    // What `copyWith` and `setUiState` change: an absent member keeps its field.
    struct Changes {
        std::optional<PageStatus> pageStatus;
        std::optional<ChatCodeStatus> chatStatus;
        std::optional<VpnConnectStatus> vpnStatus;
        std::optional<bool> p2pConnected;
        std::optional<bool> p2pIpv6;
    };

    // The controller's first state: the code page, idle input, connected, relay.
    StartConnectionUiState() = default;

    PageStatus pageStatus() const { return _pageStatus; }
    ChatCodeStatus chatStatus() const { return _chatStatus; }
    VpnConnectStatus vpnStatus() const { return _vpnStatus; }
    bool p2pConnected() const { return _p2pConnected; }
    // Meaningful only while `p2pConnected` holds.
    bool p2pIpv6() const { return _p2pIpv6; }

    // False while a code is verified or entry is locked.
    bool canSubmit() const {
        return _chatStatus != ChatCodeStatus::verifying && _chatStatus != ChatCodeStatus::rateLimited;
    }
    // The network card's badge: the path while connected, none otherwise.
    HubConnectionPathBadge pathBadge() const;

    // A direct path given as gone takes its IPv6 flag with it, whatever was given for it.
    StartConnectionUiState copyWith(const Changes& changes) const;

    friend bool operator==(const StartConnectionUiState&, const StartConnectionUiState&) = default;

private:
    PageStatus _pageStatus = PageStatus::inputCode;
    ChatCodeStatus _chatStatus = ChatCodeStatus::normal;
    VpnConnectStatus _vpnStatus = VpnConnectStatus::connected;
    bool _p2pConnected = false;
    bool _p2pIpv6 = false;
};

// The five fields combined in their order.
std::size_t qHash(const StartConnectionUiState& state, std::size_t seed = 0);

// A typed view of one field of the hub's UI state: reading gives the field's current
// value, writing replaces that one field through the controller's `setUiState`.
template <class T>
class StartUiField {
public:
    StartUiField(std::function<T()> read, std::function<void(T)> write)
        : _read(std::move(read)), _write(std::move(write)) {}

    T value() const { return _read(); }
    void setValue(T value) const { _write(value); }

private:
    std::function<T()> _read;
    std::function<void(T)> _write;
};

// An access code handed to the hub from outside (an invitation, a scan, a route
// argument): its sequence number (1, 2, 3 ... per controller) and the normalised code.
struct HubIncomingAccessCode {
    int sequence = 0;
    std::string accessCode;

    friend bool operator==(const HubIncomingAccessCode&, const HubIncomingAccessCode&) = default;
};

}  // namespace lumvale

Q_DECLARE_METATYPE(lumvale::StartConnectionUiState)
