#pragma once
// The network facilities on Linux: connection kinds from the interface list,
// the kernel's link list and sysfs, changes from a route netlink socket (links
// and addresses), and the Wi-Fi adapter's IPv4 address.
//
// UI thread only. A change is published once per batch of system messages
// and only when the kinds differ from the last ones published. When the
// system refuses the netlink socket, the stream stays silent.
#include "engine/plugins/connectivity_plugin.h"
#include "runner/linux/lan_addresses.h"
#include "runner/linux/link_list.h"

#include <QSocketNotifier>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class LinuxConnectivityPlugin final : public engine::ConnectivityPlugin {
public:
    using AddressReader = std::function<uint32_t(std::vector<runner::InterfaceAddress>&)>;
    using LinkReader = std::function<uint32_t(runner::LinkList&)>;

    explicit LinuxConnectivityPlugin(std::filesystem::path sysfsNetRoot = "/sys/class/net",
                                     AddressReader readAddresses = runner::ReadInterfaceAddresses,
                                     LinkReader readLinks = runner::ReadLinkList);
    ~LinuxConnectivityPlugin() override;

    base::Future<std::vector<std::string>> checkConnectivity() override;
    base::Stream<std::vector<std::string>> onConnectivityChanged() override;
    base::Future<std::optional<WifiAddress>> wifiAddress() override;

private:
    // Throws std::system_error when the interface list cannot be read.
    std::vector<runner::InterfaceAddress> readAddresses() const;
    // Throws std::system_error when the interface or the link list cannot be read.
    std::vector<std::string> readKinds() const;
    void onNetlinkReadable();

    std::filesystem::path _sysfsNetRoot;
    AddressReader _readAddresses;
    LinkReader _readLinks;
    int _socket = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::vector<std::string> _lastKinds;
    base::StreamController<std::vector<std::string>> _changes;
};
