/*
 * Reports the machine's connection kinds on request and as a stream of changes. A message on the
 * netlink socket wakes the notifier, and the handler drains the socket, reads addresses and links
 * afresh and publishes the kinds only if they differ from _lastKinds. Requests use the same
 * readers but leave _lastKinds alone, so a check neither causes nor suppresses a publication. A
 * failed read reaches the requester as a failed future, while the change handler drops it.
 */
#include "plugins/connectivity/linux_connectivity_plugin.h"

#include "runner/linux/connectivity_kinds.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

LinuxConnectivityPlugin::LinuxConnectivityPlugin(std::filesystem::path sysfsNetRoot, AddressReader readAddresses,
                                                 LinkReader readLinks)
    : _sysfsNetRoot(std::move(sysfsNetRoot)), _readAddresses(std::move(readAddresses)), _readLinks(std::move(readLinks)) {
    // The socket opens before the first read: a change between the two is then
    // queued on the socket and read again, where the other order would keep the
    // older kinds as the last published and drop the next change back to them.
    _socket = runner::OpenNetworkChangeSocket();
    try {
        _lastKinds = readKinds();
    } catch (const std::system_error&) {
        // A failed first read counts as {"none"}: a later change that also reads {"none"} is not
        // published, any other result is.
        _lastKinds = {"none"};
    }
    // Without a socket only the stream is lost; the two request methods still work.
    if (_socket < 0) return;
    _notifier = std::make_unique<QSocketNotifier>(_socket, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { onNetlinkReadable(); });
}

LinuxConnectivityPlugin::~LinuxConnectivityPlugin() {
    // The notifier goes before the descriptor it watches; closed first, the number could be reused
    // while still being watched.
    _notifier.reset();
    if (_socket >= 0) ::close(_socket);
}

std::vector<runner::InterfaceAddress> LinuxConnectivityPlugin::readAddresses() const {
    std::vector<runner::InterfaceAddress> addresses;
    // The reader returns an errno value, with 0 for success, hence the generic category.
    if (const uint32_t error = _readAddresses(addresses); error != 0) {
        throw std::system_error(static_cast<int>(error), std::generic_category(), "reading the interface list");
    }
    return addresses;
}

std::vector<std::string> LinuxConnectivityPlugin::readKinds() const {
    const std::vector<runner::InterfaceAddress> addresses = readAddresses();
    runner::LinkList links;
    if (const uint32_t error = _readLinks(links); error != 0) {
        throw std::system_error(static_cast<int>(error), std::generic_category(), "reading the link list");
    }
    return runner::ConnectivityKinds(addresses, links, _sysfsNetRoot);
}

base::Future<std::vector<std::string>> LinuxConnectivityPlugin::checkConnectivity() {
    try {
        return base::Future<std::vector<std::string>>::value(readKinds());
    } catch (...) {
        return base::Future<std::vector<std::string>>::error(std::current_exception());
    }
}

base::Stream<std::vector<std::string>> LinuxConnectivityPlugin::onConnectivityChanged() { return _changes.stream(); }

base::Future<std::optional<engine::ConnectivityPlugin::WifiAddress>> LinuxConnectivityPlugin::wifiAddress() {
    try {
        std::optional<WifiAddress> wifi;
        // Finding no Wi-Fi address is a normal result, an empty optional, and not an error.
        if (const auto found = runner::WifiIpv4Address(readAddresses(), _sysfsNetRoot)) {
            wifi = WifiAddress{found->ip, found->mask};
        }
        return base::Future<std::optional<WifiAddress>>::value(wifi);
    } catch (...) {
        return base::Future<std::optional<WifiAddress>>::error(std::current_exception());
    }
}

void LinuxConnectivityPlugin::onNetlinkReadable() {
    if (!runner::DrainNetworkChanges(_socket)) return;
    std::vector<std::string> kinds;
    try {
        // A failed read keeps _lastKinds, so the next good one is still compared with what was
        // last published.
        kinds = readKinds();
    } catch (const std::system_error&) {
        return;  // the next change reads again
    }
    if (kinds == _lastKinds) return;
    // Copied before the next line moves kinds away; in the other order a moved-from vector would
    // be remembered.
    _lastKinds = kinds;
    _changes.add(std::move(kinds));
}
