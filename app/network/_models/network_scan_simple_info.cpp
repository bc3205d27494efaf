/*
 * Reads and writes a network's share information through one table of JSON keys and fields, which
 * keeps both directions in step.
 */
#include "app/network/_models/network_scan_simple_info.h"

#include "app/network/_models/model_json.h"

#include <tuple>

namespace lumvale {

namespace {

using model_json::member;

// A field added to the struct is neither read nor written until it has an entry here, though
// operator== compares it at once.
constexpr auto kScanSimpleInfoMembers = std::tuple{
    member("networkId", &NetworkScanSimpleInfo::networkId),
    member("shareId", &NetworkScanSimpleInfo::shareId),
    member("networkName", &NetworkScanSimpleInfo::networkName),
    member("shareExpireTime", &NetworkScanSimpleInfo::shareExpireTime, &model_json::integerOnly),
    member("joined", &NetworkScanSimpleInfo::joined),
};

}  // namespace

NetworkScanSimpleInfo NetworkScanSimpleInfo::fromJson(const base::Json& json) {
    return model_json::readObject(json, "networkScanSimpleInfo", kScanSimpleInfoMembers);
}

base::Json NetworkScanSimpleInfo::toJson() const { return model_json::writeMembers(*this, kScanSimpleInfoMembers); }

}  // namespace lumvale
