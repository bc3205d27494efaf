/*
 * Puts each address in canonical form and filters it before comparing keys, so two spellings of
 * one address share an entry.
 */
#include "app/awg/bypass/bypass_target.h"

#include "app/awg/bypass/bypass_resolver.h"
#include "app/utils/ip_address.h"

#include <QString>

#include <algorithm>

namespace lumvale {

void BypassTargetSet::_addTarget(const std::string& host, const std::string& ip, const std::string& reason, int port,
                                 const std::string& protocol) {
    const std::optional<IpAddress> address = IpAddress::parse(ip);
    if (!address || !BypassResolver::_isAllowedBypassIp(*address)) return;
    BypassTarget target{host, address->toString(), port, QString::fromStdString(protocol).toLower().toStdString(),
                        reason};
    // Host and reason are not part of the key: a second host on the same address, port and
    // protocol takes over the entry, host name included.
    const auto same = std::find_if(_targets.begin(), _targets.end(), [&](const BypassTarget& known) {
        return known.ip == target.ip && known.port == target.port && known.protocol == target.protocol;
    });
    if (same != _targets.end()) {
        *same = std::move(target);
    } else {
        _targets.push_back(std::move(target));
    }
}

}  // namespace lumvale
