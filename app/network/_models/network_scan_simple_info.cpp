#include "app/network/_models/network_scan_simple_info.h"

#include "app/network/_models/model_json.h"

NetworkScanSimpleInfo NetworkScanSimpleInfo::fromJson(const base::Json& json) {
    using namespace model_json;
    requireObject(json, "networkScanSimpleInfo");
    NetworkScanSimpleInfo out;
    out.networkId = text(json, "networkId");
    out.shareId = text(json, "shareId");
    out.networkName = text(json, "networkName");
    out.shareExpireTime = integerOnly(json, "shareExpireTime");
    out.joined = flag(json, "joined");
    return out;
}

base::Json NetworkScanSimpleInfo::toJson() const {
    using model_json::nullable;
    return base::Json{{"networkId", nullable(networkId)},
                      {"shareId", nullable(shareId)},
                      {"networkName", nullable(networkName)},
                      {"shareExpireTime", nullable(shareExpireTime)},
                      {"joined", nullable(joined)}};
}
