// The stand-in's access codes: drawn from its seed, so one seed gives the same codes
// every time and another seed others; network codes avoid the letters and digits that
// read alike, a device's codes are letters only.
#include "standins/control_plane/in_memory_control_plane.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two network codes, then a device's code, as a plane of `seed` hands them out.
std::vector<std::string> codesOf(std::uint32_t seed) {
    InMemoryControlPlane plane{nullptr, seed};
    std::vector<std::string> codes;
    for (const char* id : {"net-1", "net-2"}) codes.push_back(plane.addNetwork({.networkId = id}));
    codes.push_back(plane.addDynamicCode(DeviceRecord{.mac = "024C56000001", .name = "Hall"}));
    return codes;
}

bool matches(const char* pattern, const std::string& code) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromStdString(code)).hasMatch();
}

TEST(StandinAccessCodes, ASeedDrawsTheSameCodesEveryTimeAnotherSeedOthers) {
    const std::vector<std::string> codes = codesOf(7);
    EXPECT_EQ(codesOf(7), codes);
    EXPECT_NE(codesOf(8), codes);
    EXPECT_NE(codes[0], codes[1]);
    EXPECT_TRUE(matches("^[A-HJ-NP-Z2-9]{8}$", codes[0])) << codes[0];
    EXPECT_TRUE(matches("^[A-HJ-NP-Z2-9]{8}$", codes[1])) << codes[1];
    EXPECT_TRUE(matches("^[A-Z]{8}$", codes[2])) << codes[2];
}

}  // namespace
