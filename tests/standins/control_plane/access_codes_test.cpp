// The stand-in's access codes: drawn from its seed, so one seed gives the same codes
// every time and another seed others; network codes avoid the letters and digits that
// read alike, a device's codes are letters only. Wrong access and binding codes lock
// their entry alike.
#include "standins/control_plane/control_plane_standin.h"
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

// A code entry of the control plane: where a code goes and under which key.
struct CodeEntry {
    const char* name;
    const char* path;
    const char* key;
    friend void PrintTo(const CodeEntry& row, std::ostream* out) { *out << row.name; }
};

class StandinCodeLock : public ::testing::TestWithParam<CodeEntry> {
protected:
    StandinCodeLock() {
        plane.addAccount({.id = "u-1", .username = "ann"});
        plane.acceptUserToken("ann-token", "ann");
    }
    // The reply's info to a wrong code.
    base::Json refuse() {
        return plane
            .handle(RecordedRequest{.method = "POST", .path = GetParam().path, .headers = {{"token", "ann-token"}},
                                    .body = QByteArray::fromStdString(base::Json{{GetParam().key, "WRONGXYZ"}}.dump()),
                                    .contentType = "application/json"})
            ->info;
    }
    static bool locks(const base::Json& info) { return info.contains("lockTime") && !info["lockTime"].is_null(); }

    InMemoryControlPlane plane{nullptr, 3};
};

// The fifth wrong code in a row is answered with a lock of 245 s, and the count starts anew.
TEST_P(StandinCodeLock, TheFifthWrongCodeLocksTheEntry) {
    for (int refusal = 1; refusal <= 4; ++refusal) {
        const base::Json info = refuse();
        EXPECT_FALSE(info.value("verifyResult", true)) << refusal;
        EXPECT_FALSE(locks(info)) << "refusal " << refusal << ": " << info.dump();
    }
    const base::Json fifth = refuse();
    EXPECT_FALSE(fifth.value("verifyResult", true));
    ASSERT_TRUE(locks(fifth)) << fifth.dump();
    EXPECT_EQ(fifth["lockTime"], 245);
    EXPECT_FALSE(locks(refuse())) << "the lock starts the count anew";
}

INSTANTIATE_TEST_SUITE_P(Entries, StandinCodeLock,
                         ::testing::Values(CodeEntry{"AccessCode", "/inc/m-lumvale/p/dynamic-code/v1/access", "code"},
                                           CodeEntry{"BindingCode", "/inc/m-lumvale/device/v1/bind-code/bind", "bindCode"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
