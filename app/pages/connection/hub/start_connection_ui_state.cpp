/*
 * Computes the path badge, changed copies and the hash of the hub's UI state, which is replaced as
 * a whole and not edited.
 */
#include "app/pages/connection/hub/start_connection_ui_state.h"

#include <QHashFunctions>

namespace lumvale {

HubConnectionPathBadge StartConnectionUiState::pathBadge() const {
    if (_vpnStatus != VpnConnectStatus::connected) return HubConnectionPathBadge::none;
    return _p2pConnected ? HubConnectionPathBadge::p2p : HubConnectionPathBadge::relay;
}

StartConnectionUiState StartConnectionUiState::copyWith(const Changes& changes) const {
    StartConnectionUiState next = *this;
    next._pageStatus = changes.pageStatus.value_or(_pageStatus);
    next._chatStatus = changes.chatStatus.value_or(_chatStatus);
    next._vpnStatus = changes.vpnStatus.value_or(_vpnStatus);
    next._p2pConnected = changes.p2pConnected.value_or(_p2pConnected);
    // An absent p2pConnected compares unequal to false, so it falls through to value_or. Given
    // p2pConnected false and p2pIpv6 true, the copy still gets false.
    next._p2pIpv6 = changes.p2pConnected == false ? false : changes.p2pIpv6.value_or(_p2pIpv6);
    return next;
}

std::size_t qHash(const StartConnectionUiState& state, std::size_t seed) {
    return qHashMulti(seed, static_cast<int>(state.pageStatus()), static_cast<int>(state.chatStatus()),
                      static_cast<int>(state.vpnStatus()), state.p2pConnected(), state.p2pIpv6());
}

}  // namespace lumvale
