/*
 * Checks both the DACL text meant for the tunnel service and the verifier that judges the DACL
 * read back. Each row hands the recorder an SDDL under the service's name, and the verifier's
 * outcome is compared with the row's message. Because the recorder answers by name, an empty
 * ServiceHandle is enough and no service has to exist.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/service_security.h"
#include "tests/service_setup/win32/recording_service_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumvale::service_setup {
namespace {

constexpr wchar_t kSid[] = L"S-1-5-21-7-8-9-1001";

struct AclCase {
    const char* name;
    std::wstring sddl;
    std::wstring failure;  // empty: verified
    friend void PrintTo(const AclCase& row, std::ostream* out) { *out << row.name; }
};

class VerifyTunnelServiceAclTest : public ::testing::TestWithParam<AclCase> {};

TEST_P(VerifyTunnelServiceAclTest, AcceptsOnlyTheExactProtectedThreeEntries) {
    testing::RecordingServiceSecurity security;
    security.Give(kTunnelServiceName, GetParam().sddl);
    EXPECT_EQ(testing::Outcome([&] { VerifyTunnelServiceAcl(security, ServiceHandle(), kSid); }), GetParam().failure);
}

// 0x34 combines start (0x10), stop (0x20) and query status (0x4); the row with 0x30 lacks the
// last.
const std::wstring kUser = std::wstring(L"(A;;0x34;;;") + kSid + L")";

// Full control may be written as GA or as 0xF01FF, and the order of entries is free. ADenyEntry
// and InheritanceFlags keep the count at three, so they get past that check and fail on the entry
// itself. In MissingUser each entry is acceptable alone, but the administrators appear twice and
// the user not at all, which shows only once the identities are tallied.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, VerifyTunnelServiceAclTest,
    ::testing::Values(
        AclCase{"Exact", TunnelServiceSddl(kSid), L""},
        AclCase{"AllServiceRightsForSystemAndAdministrators", L"D:P(A;;0xF01FF;;;SY)(A;;0xF01FF;;;BA)" + kUser, L""},
        AclCase{"EntriesInAnotherOrder", L"D:P" + kUser + L"(A;;0xF01FF;;;BA)(A;;GA;;;SY)", L""},
        AclCase{"AFourthEntry", TunnelServiceSddl(kSid) + L"(A;;0x4;;;WD)",
                L"Tunnel service DACL must contain exactly three ACEs."},
        AclCase{"NoEntries", L"D:P", L"Tunnel service DACL must contain exactly three ACEs."},
        AclCase{"NotProtected", L"D:(A;;GA;;;SY)(A;;GA;;;BA)" + kUser, L"Tunnel service DACL is not protected."},
        AclCase{"InheritanceFlags", L"D:P(A;OICI;GA;;;SY)(A;;GA;;;BA)" + kUser,
                L"Tunnel service DACL contains an unexpected ACE."},
        AclCase{"ADenyEntry", L"D:P(D;;GA;;;WD)(A;;GA;;;BA)" + kUser, L"Tunnel service DACL contains an unexpected ACE."},
        AclCase{"UserWithoutQueryStatus", std::wstring(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x30;;;") + kSid + L")",
                L"Tunnel service DACL contains an unexpected identity or mask."},
        AclCase{"AdministratorsWithLessThanAll", L"D:P(A;;GA;;;SY)(A;;0x34;;;BA)" + kUser,
                L"Tunnel service DACL contains an unexpected identity or mask."},
        AclCase{"MissingUser", L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;BA)", L"Tunnel service DACL is incomplete."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TunnelServiceSddlTest, IsTheProtectedThreeEntryText) {
    // The verifier also accepts equivalent texts, so the exact wording is compared here.
    EXPECT_EQ(TunnelServiceSddl(kSid), std::wstring(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;") + kSid + L")");
}

}  // namespace
}  // namespace lumvale::service_setup
