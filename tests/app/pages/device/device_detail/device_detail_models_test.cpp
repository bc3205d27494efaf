/*
 * Checks how five device models read JSON and write it back, then the countdown, minute parsing,
 * renaming and text form of two of them. The reading checks are driven by one table: each row
 * pairs a reader function with an input and the text expected back, and a single parameterised
 * body runs every row. The remaining tests build models directly from literal values. No state
 * passes between tests, so rows and tests can be added or moved in any order, provided that row
 * names stay unique.
 */
#include "app/network/_models/model_json.h"
#include "app/pages/device/device_detail/client_model.h"
#include "app/pages/device/device_detail/device_access_code_model.h"
#include "app/pages/device/device_detail/device_info.h"
#include "app/pages/device/device_list/device_model_manual.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>
#include <string>

using namespace lumvale;

namespace {

using base::Json;

// Gives every model the same plain function signature, so that one table can hold readers for
// different model types.
template <class Model>
std::string readAndWrite(const Json& json) {
    // dump() without arguments writes compact text, so the expected strings in the table must have
    // no blanks between tokens.
    return Model::fromJson(json).toJson().dump();
}

// One reading: the model read from `input` and written back must give `written`
// (which also fixes the written key order), or the reading must fail when `written` is null.
struct ReadCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and no two rows may share one.
    const char* name;
    std::string (*read)(const Json&);
    const char* input;
    const char* written;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ReadCase. Without it a failing row would not be printed by its name.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class DeviceDetailModelReading : public testing::TestWithParam<ReadCase> {};

TEST_P(DeviceDetailModelReading, ReadsAsWrittenOrFails) {
    const ReadCase& c = GetParam();
    // Parsed outside the throw check, so that a typing mistake in a row's JSON fails the test
    // instead of passing as a rejected reading.
    const Json input = Json::parse(c.input);
    if (c.written == nullptr) {
        // Only JsonTypeError counts as a refusal; a reading that succeeds or throws something else
        // fails the row. A missing required key is expected to give this same error.
        EXPECT_THROW(c.read(input), JsonTypeError);
    } else {
        // The comparison is on text, so a changed key order fails even when the values are equal.
        EXPECT_EQ(c.read(input), c.written);
        // What was written reads back to the same value.
        EXPECT_EQ(c.read(Json::parse(c.written)), c.written);
    }
}

constexpr auto info = &readAndWrite<DeviceInfo>;
constexpr auto client = &readAndWrite<ClientModel>;
constexpr auto code = &readAndWrite<DeviceAccessCodeModel>;
constexpr auto notice = &readAndWrite<DeviceAccessCodeExpiryNotice>;
constexpr auto device = &readAndWrite<DeviceModelManual>;

// The rows set strict fields against lenient ones. An info's onlineStatus must be an integer: 1.0,
// "1" and a missing key all fail. A code's numbers are looser: 1999.9 is cut to 1999, -0.5 to 0,
// and the text "45" is taken as 45 minutes, yet a text expiry fails. A null firmwareVersion still
// decides the version, giving v1.5 although deviceVersion says v9. 9007199254740993 is 2^53 + 1,
// which a double cannot hold, so that row fails if the expiry passes through floating point.
const ReadCase kReadCases[] = {
    {"InfoComplete", info,
     R"({"deviceVersion":"v2.0","deviceModel":"G1","onlineStatus":1,"deviceName":"Hall","deviceMac":"AA:BB","deviceId":"d1"})",
     R"({"deviceId":"d1","deviceMac":"AA:BB","deviceName":"Hall","onlineStatus":1,"deviceModel":"G1","deviceVersion":"v2.0"})"},
    {"InfoFirmwareKeyWithZeroWidthSpaceAndTrailingBlank", info,
     "{\"onlineStatus\":0,\"\u200BfirmwareVersion \":\"v2.1\"}",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":"v2.1"})"},
    {"InfoByteOrderMarkInsideKey", info, "{\"onlineStatus\":0,\"device\uFEFFVersion\":\"v3\"}",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":"v3"})"},
    {"InfoBlankVersionIsTheDefault", info, R"({"onlineStatus":0,"deviceVersion":" \t"})",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":"v1.5"})"},
    {"InfoNullVersionIsTheDefault", info, R"({"onlineStatus":0,"firmwareVersion":null,"deviceVersion":"v9"})",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":"v1.5"})"},
    {"InfoFirstVersionKeyWinsAndStaysUntrimmed", info,
     R"({"onlineStatus":0,"firmwareVersion":" v4 ","deviceVersion":"v5"})",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":" v4 "})"},
    {"InfoNumericVersionInTextForm", info, R"({"onlineStatus":0,"deviceVersion":2.0})",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":0,"deviceModel":"","deviceVersion":"2.0"})"},
    {"InfoNullTextsAreEmpty", info, R"({"deviceId":null,"deviceName":null,"onlineStatus":-1})",
     R"({"deviceId":"","deviceMac":"","deviceName":"","onlineStatus":-1,"deviceModel":"","deviceVersion":"v1.5"})"},
    {"InfoWithoutOnlineStatus", info, R"({"deviceId":"d1"})", nullptr},
    {"InfoRealOnlineStatus", info, R"({"onlineStatus":1.0})", nullptr},
    {"InfoTextOnlineStatus", info, R"({"onlineStatus":"1"})", nullptr},
    {"InfoNumericName", info, R"({"onlineStatus":1,"deviceName":5})", nullptr},
    {"InfoNotAnObject", info, R"([{"onlineStatus":1}])", nullptr},

    {"ClientComplete", client,
     R"({"connectStatus":"001","latestAccessTime":1700000000123,"secondaryType":"pc","name":"Laptop","secondaryId":"c1"})",
     R"({"secondaryId":"c1","name":"Laptop","secondaryType":"pc","latestAccessTime":1700000000123,"connectStatus":"001"})"},
    {"ClientWithoutAccessTime", client, R"({"secondaryId":"c1","name":"","secondaryType":"pc","connectStatus":"000"})",
     R"({"secondaryId":"c1","name":"","secondaryType":"pc","latestAccessTime":null,"connectStatus":"000"})"},
    {"ClientWithoutName", client, R"({"secondaryId":"c1","secondaryType":"pc","connectStatus":"001"})", nullptr},
    {"ClientNullName", client, R"({"secondaryId":"c1","name":null,"secondaryType":"pc","connectStatus":"001"})",
     nullptr},
    {"ClientNumericStatus", client, R"({"secondaryId":"c1","name":"n","secondaryType":"pc","connectStatus":1})",
     nullptr},
    {"ClientRealAccessTime", client,
     R"({"secondaryId":"c1","name":"n","secondaryType":"pc","connectStatus":"001","latestAccessTime":1.5})", nullptr},

    {"CodeComplete", code,
     R"({"hasServerName":true,"wasRenamed":true,"initialLifetimeSeconds":600,"defaultExpirationMinutes":30,"expiresAtMs":1700000000000,"clientName":"Phone","code":"ABCDEFGH"})",
     R"({"code":"ABCDEFGH","clientName":"Phone","expiresAtMs":1700000000000,"defaultExpirationMinutes":30,"initialLifetimeSeconds":600,"wasRenamed":true,"hasServerName":true})"},
    {"CodeEmpty", code, "{}",
     R"({"code":"","clientName":"","expiresAtMs":0,"wasRenamed":false,"hasServerName":false})"},
    {"CodeLenientValues", code,
     R"({"code":12,"clientName":null,"expiresAtMs":1999.9,"initialLifetimeSeconds":-0.5,"defaultExpirationMinutes":"45","wasRenamed":"true","hasServerName":1})",
     R"({"code":"12","clientName":"","expiresAtMs":1999,"defaultExpirationMinutes":45,"initialLifetimeSeconds":0,"wasRenamed":false,"hasServerName":false})"},
    {"CodeExpiryBeyondRealPrecisionKeptExact", code, R"({"expiresAtMs":9007199254740993})",
     R"({"code":"","clientName":"","expiresAtMs":9007199254740993,"wasRenamed":false,"hasServerName":false})"},
    {"CodeTextExpiry", code, R"({"expiresAtMs":"1700000000000"})", nullptr},
    {"CodeBoolLifetime", code, R"({"initialLifetimeSeconds":true})", nullptr},

    {"NoticeComplete", notice, R"({"expiredAtMs":5,"clientAlias":"Kid","code":"ABCDEFGH"})",
     R"({"code":"ABCDEFGH","clientAlias":"Kid","expiredAtMs":5})"},
    {"NoticeFromTheControlPlane", notice, R"({"dynamicCode":"X","code":"ABCDEFGH"})",
     R"({"code":"ABCDEFGH","clientAlias":"","expiredAtMs":0})"},
    {"NoticeTextTime", notice, R"({"code":"A","expiredAtMs":"5"})", nullptr},

    {"DeviceFallbacks", device,
     R"({"deviceModel":" G2 ","model":"  ","mac":"AA","networkStatus":2.7,"localIp":"10.0.0.2","ip":"10.0.0.3"})",
     R"({"model":"G2","mac":"AA","deviceName":"","networkStatus":2,"networkId":"","deviceType":"","publicIp":"10.0.0.2","onlineStatus":0})"},
    {"DeviceDefaults", device, "{}",
     R"({"model":null,"mac":"","deviceName":"","networkStatus":0,"networkId":"","deviceType":"","publicIp":"192.168.1.1","onlineStatus":0})"},
    {"DeviceTextOnlineStatus", device, R"({"mac":"AA","onlineStatus":"1"})", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceDetailModelReading, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// Takes milliseconds since the epoch; a negative count gives a time before it.
base::Clock::WallTime atMs(std::int64_t ms) { return base::Clock::WallTime(std::chrono::milliseconds(ms)); }

// The remaining time is a ceiling division by 1000, held at zero once the expiry is reached. With
// 1200 ms left the answer is 2, with exactly 1000 ms it is 1, and with 1 ms it is still 1, so a
// code never shows zero while it is valid.
TEST(DeviceAccessCodeModel, RemainingSecondsRoundUpAndStopAtZero) {
    constexpr std::int64_t now = 1'700'000'000'000;
    // The last two rows sit at the ends of the 64-bit range. Subtracting now from the minimum
    // would overflow, so the past has to be handled without that subtraction. For the maximum, the
    // difference leaves a remainder of 807 when divided by 1000, which is why the expected value
    // adds 1.
    const struct {
        std::int64_t expiresAtMs;
        std::int64_t seconds;
    } cases[] = {
        {now + 400, 1},
        {now + 1200, 2},
        {now + 1000, 1},
        {now + 1, 1},
        {now, 0},
        {now - 1, 0},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::numeric_limits<std::int64_t>::max(), (std::numeric_limits<std::int64_t>::max() - now) / 1000 + 1},
    };
    for (const auto& c : cases) {
        DeviceAccessCodeModel model;
        model.expiresAtMs = c.expiresAtMs;
        EXPECT_EQ(model.remainingSeconds(atMs(now)), c.seconds) << c.expiresAtMs;
    }
    // An expiry far ahead of a clock before the epoch does not overflow.
    DeviceAccessCodeModel far;
    far.expiresAtMs = std::numeric_limits<std::int64_t>::max();
    // The true difference is the maximum plus now, which does not fit in 64 bits. The bound
    // accepts a result capped at the maximum as well as an exact one: the maximum divided by 1000
    // and rounded up is already one more than the truncated quotient. A wrapped, negative
    // difference fails.
    EXPECT_GT(far.remainingSeconds(atMs(-now)), std::numeric_limits<std::int64_t>::max() / 1000);
}

TEST(DeviceAccessCodeModel, DefaultExpirationMinutesAreWholeAndPositive) {
    // Each text is JSON, so 30 is a number and "30" in quotes is a string; both give 30. 30.0 is
    // refused although its value is whole, because it is written as a real. The twenty-digit
    // number is too large for 64 bits and gives no value instead of a clipped one.
    const struct {
        const char* json;
        // Empty means unusable input. Parsing reports it this way and must not throw, whatever the
        // JSON type.
        std::optional<std::int64_t> minutes;
    } cases[] = {
        {"30", 30}, {R"("30")", 30}, {"1", 1}, {"0", std::nullopt}, {R"("-5")", std::nullopt},
        {"30.0", std::nullopt}, {R"("30 min")", std::nullopt}, {R"("")", std::nullopt}, {"null", std::nullopt},
        {"true", std::nullopt}, {"[30]", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceAccessCodeModel::parseDefaultExpirationMinutes(Json::parse(c.json)), c.minutes) << c.json;
    }
}

TEST(DeviceAccessCodeModel, CopyWithKeepsTheCodeAndMarksTheNameAsTheServers) {
    // The braces fill the members by position, so reordering the model's fields can change what
    // these values mean without a compile error.
    const DeviceAccessCodeModel original{"ABCDEFGH", "Old", 1'700'000'000'000, 600, 30, false, false};
    const DeviceAccessCodeModel renamed = original.copyWith("New");
    // Only the name and the two flags differ from the original; expiry and durations carry over.
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(renamed, (DeviceAccessCodeModel{"ABCDEFGH", "New", 1'700'000'000'000, 600, 30, true, true}));
}

TEST(DeviceInfo, TextFormNamesTheSixFieldsInOrder) {
    // All six values differ, so two fields swapped in the text would show.
    const DeviceInfo info{"d1", "AA:BB", "Hall", 1, "G1", "v2.0"};
    EXPECT_EQ(info.toString(),
              "DeviceInfo{deviceId: d1, deviceMac: AA:BB, deviceName: Hall, onlineStatus: 1, deviceModel: G1, "
              "deviceVersion: v2.0}");
}

}  // namespace
