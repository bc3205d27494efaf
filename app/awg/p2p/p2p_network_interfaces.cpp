/*
 * Copies Qt's view of the interfaces that are up into plain strings, so that the discovery code
 * needs no Qt types.
 */
#include "app/awg/p2p/p2p_network_interfaces.h"

#include <QNetworkInterface>

namespace lumvale {

std::vector<P2PNetworkInterface> QtP2PInterfaceEnumerator::list() const {
    std::vector<P2PNetworkInterface> interfaces;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp)) continue;
        P2PNetworkInterface entry{i.humanReadableName().toStdString(), {}};
        for (const QNetworkAddressEntry& address : i.addressEntries()) {
            entry.addresses.push_back(address.ip().toString().toStdString());
        }
        // An interface without addresses is listed too; collectP2PIpv6 drops it.
        interfaces.push_back(std::move(entry));
    }
    return interfaces;
}

}  // namespace lumvale
