/*
 * Feeds stored texts to DeviceImageEntry::read and compares the address and the expiry it returns,
 * one independent of the other. The first row comes from DeviceImageEntry::write and so checks the
 * round trip, while the rest are literal JSON with an unusual address or expiry. A separate test
 * covers text that gives no entry at all.
 */
#include "app/controller/device_image_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace lumvale {
namespace {

using WallTime = base::Clock::WallTime;

WallTime at(std::int64_t milliseconds) { return WallTime{std::chrono::milliseconds(milliseconds)}; }

struct StoredRow {
    const char* name;
    std::string text;
    std::optional<std::string> address;
    // Empty when the stored expiry is no number, as with "soon"; the entry still reads and keeps
    // its address.
    std::optional<WallTime> expiry;
};

class StoredDeviceImage : public testing::TestWithParam<StoredRow> {};

// The entry must exist even for a row with an unusable field: a bad address or expiry empties that
// field alone. The assertion stops the test before an empty optional is dereferenced.
TEST_P(StoredDeviceImage, ReadsTheAddressAndAnExpiryOfAnySize) {
    const std::optional<DeviceImageEntry> entry = DeviceImageEntry::read(GetParam().text);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->address, GetParam().address);
    EXPECT_EQ(entry->expiry, GetParam().expiry);
}

const std::string kAddress = "https://cdn.example.test/p.png";

// The stored number is outside input: beyond the wall clock's range (about 292 years
// either side of 1970 in its unit) it means "never expires" or "long expired".
INSTANTIATE_TEST_SUITE_P(
    Entries, StoredDeviceImage,
    testing::Values(
        StoredRow{"AsWritten", DeviceImageEntry::write(kAddress, at(1767225600000)), kAddress, at(1767225600000)},
        StoredRow{"AddressNormalised", R"({"url":" HTTPS://Cdn.Example.TEST/p.png ","expires":5})", kAddress, at(5)},
        StoredRow{"FarFuture", R"({"url":"https://cdn.example.test/p.png","expires":99999999999999999})", kAddress,
                  WallTime::max()},
        StoredRow{"BeyondSigned", R"({"url":"https://cdn.example.test/p.png","expires":18446744073709551615})",
                  kAddress, WallTime::max()},
        StoredRow{"HugeFloat", R"({"url":"https://cdn.example.test/p.png","expires":1e300})", kAddress,
                  WallTime::max()},
        StoredRow{"FarPast", R"({"url":"https://cdn.example.test/p.png","expires":-99999999999999999})", kAddress,
                  WallTime::min()},
        StoredRow{"Float", R"({"url":"https://cdn.example.test/p.png","expires":1500.75})", kAddress, at(1500)},
        StoredRow{"TextExpiry", R"({"url":"https://cdn.example.test/p.png","expires":"soon"})", kAddress, std::nullopt},
        StoredRow{"NotWeb", R"({"url":"file:///etc/passwd","expires":5})", std::nullopt, at(5)}),
    [](const testing::TestParamInfo<StoredRow>& info) { return std::string(info.param.name); });

// "[1]" is valid JSON but an array, and "{not json" does not parse. Both must give an empty
// optional, not an exception.
TEST(StoredDeviceImage, TextThatIsNotAnObjectIsNoEntry) {
    EXPECT_FALSE(DeviceImageEntry::read("[1]").has_value());
    EXPECT_FALSE(DeviceImageEntry::read("{not json").has_value());
}

}  // namespace
}  // namespace lumvale
