/*
 * Checks the reading and writing of shared-network details and of device resource lists. Both
 * readers mix strict and lenient members, so wrong kinds either throw or leave a member empty,
 * depending on the key. Round trips then confirm that what is written can be read back as an equal
 * record.
 */
#include "app/network/_models/device_resource_list_m.h"
#include "app/network/_models/model_json.h"
#include "app/network/_models/network_scan_simple_info.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using base::Json;

TEST(NetworkScanSimpleInfo, ShareExpireTimeOnlyAsIntegerOtherMembersStrict) {
    const auto read = [](const char* json) { return NetworkScanSimpleInfo::fromJson(Json::parse(json)); };
    const NetworkScanSimpleInfo info =
        read(R"({"networkId": "n", "shareId": "s", "networkName": "Home", "shareExpireTime": 99, "joined": false})");
    EXPECT_EQ(info.shareExpireTime, 99);
    EXPECT_EQ(NetworkScanSimpleInfo::fromJson(info.toJson()), info);
    EXPECT_EQ(info.toJson().dump(),
              R"({"networkId":"n","shareId":"s","networkName":"Home","shareExpireTime":99,"joined":false})");
    // An expire time that is not a JSON integer is dropped without an error, even 99.0, whereas
    // the wrong kind in the other members tested here throws.
    EXPECT_FALSE(read(R"({"shareExpireTime": 99.0})").shareExpireTime.has_value());
    EXPECT_FALSE(read(R"({"shareExpireTime": "99"})").shareExpireTime.has_value());
    EXPECT_THROW(read(R"({"networkId": 5})"), JsonTypeError);
    EXPECT_THROW(read(R"({"joined": "true"})"), JsonTypeError);
    EXPECT_THROW(read("[]"), JsonTypeError);
}

TEST(DeviceResourceListM, OnlyAListFillsItAndNamesDefaultToUnknown) {
    // The reader wants the bare array; an object holding it under "list" leaves the record empty,
    // as null does. The writer does produce such an object, which is why the round trip below
    // passes only its inner array.
    EXPECT_FALSE(DeviceResourceListM::fromJson(Json::parse(R"({"list": []})")).list.has_value());
    EXPECT_FALSE(DeviceResourceListM::fromJson(Json()).list.has_value());
    EXPECT_EQ(DeviceResourceListM{}.toJson().dump(), R"({"list":null})");

    // Covers a missing name, a null name and a given one. The first two become "Unknown", and type
    // 2.0 is dropped because it is not an integer.
    const DeviceResourceListM resources = DeviceResourceListM::fromJson(
        Json::parse(R"([{"id": "r1", "type": 2, "ip": "10.0.0.5"}, {"name": null, "type": 2.0}, {"name": "NAS"}])"));
    ASSERT_EQ(resources.list->size(), 3u);
    EXPECT_EQ((*resources.list)[0].name, "Unknown");
    EXPECT_EQ((*resources.list)[0].type, 2);
    EXPECT_EQ((*resources.list)[1].name, "Unknown");
    EXPECT_FALSE((*resources.list)[1].type.has_value());
    EXPECT_EQ((*resources.list)[2].name, "NAS");
    // The filled-in name is written out like a real one, so a reader of the output cannot tell
    // them apart.
    EXPECT_EQ(resources.toJson()["list"][0].dump(),
              R"({"id":"r1","name":"Unknown","type":2,"ip":"10.0.0.5","domain":null})");
    EXPECT_EQ(DeviceResourceListM::fromJson(resources.toJson()["list"]), resources);
    EXPECT_THROW(DeviceResourceListM::fromJson(Json::parse("[1]")), JsonTypeError);
}

}  // namespace
