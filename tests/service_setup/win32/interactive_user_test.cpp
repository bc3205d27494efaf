/*
 * Tests how the setup tool finds the user of the current session and that user's folders, although
 * the tool itself may run under another account. RecordedFacts supplies the session, account and
 * registry answers, and RecordingFileSecurity the folder's owner, while the folders themselves are
 * real. Each table row either resolves to a full set of paths or must fail with an exact message.
 * The last test uses the system's own facts.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/interactive_user.h"
#include "service_setup/win32/paths.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumvale::service_setup {
namespace {

using testing::MakeFolders;
using testing::RecordingFileSecurity;
using testing::TestFolder;

constexpr wchar_t kUserSid[] = L"S-1-5-21-7-8-9-1001";
// The expected form of profileValue below, once %SystemDrive% is expanded to C:.
constexpr wchar_t kProfile[] = L"C:\\lumvale_setup_tests\\users\\jo";

// Session, account and registry facts as a test states them.
class RecordedFacts final : public SessionFacts {
public:
    std::wstring userName = L"jo";
    std::wstring domain;
    std::wstring profileValue = L"%SystemDrive%\\lumvale_setup_tests\\users\\jo";
    std::wstring localAppDataValue;
    std::vector<std::wstring> lookups;

    DWORD CurrentSessionId() override { return 3; }
    std::wstring QuerySessionString(DWORD session, WTS_INFO_CLASS information) override {
        // Shows that the session number is handed on unchanged from CurrentSessionId.
        EXPECT_EQ(session, 3u);
        return information == WTSUserName ? userName : information == WTSDomainName ? domain : L"?";
    }
    SidBytes LookupAccountSidBytes(const std::wstring& account) override {
        // Recorded so that a test can check which account name was asked for, since the SID
        // returned is the same for any name.
        lookups.push_back(account);
        return SidFromString(kUserSid);
    }
    std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& value) override {
        // Answers only the exact key built from the user's SID; a lookup under another root, SID
        // or value name falls through to an empty string.
        if (root == HKEY_LOCAL_MACHINE &&
            subKey == std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + kUserSid &&
            value == L"ProfileImagePath") {
            return profileValue;
        }
        if (root == HKEY_USERS &&
            subKey == std::wstring(kUserSid) + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders" &&
            value == L"Local AppData") {
            return localAppDataValue;
        }
        return L"";
    }
};

struct UserCase {
    const char* name;
    std::wstring domain;
    std::wstring userName;
    std::wstring localAppDataValue;
    std::wstring owner;         // SDDL owner of the folder the tool reads
    std::wstring appUser;       // expected, when it resolves
    std::wstring localAppData;  // expected, below the profile
    // Empty in rows that must resolve; the test uses this to tell the two kinds of row apart.
    std::wstring failure;       // expected instead, when it fails
    friend void PrintTo(const UserCase& row, std::ostream* out) { *out << row.name; }
};

class ResolveInteractiveUserTest : public ::testing::TestWithParam<UserCase> {
protected:
    void SetUp() override {
        MakeFolders(std::wstring(kProfile) + L"\\AppData\\Local");
        MakeFolders(std::wstring(kProfile) + L"\\AppData\\Elsewhere");
        // The link lies inside the profile and leads to a folder that is inside it too, so its
        // refusal is due to being a link and not to where it leads.
        testing::MakeDirectorySymlink(std::wstring(kProfile) + L"\\AppData\\Linked",
                                      std::wstring(kProfile) + L"\\AppData\\Elsewhere");
        // The elevated tool's own profile is another one.
        SetEnvironmentVariableW(L"USERPROFILE", L"C:\\users\\elevated");
    }
    // The environment belongs to the whole process, so later tests would see the changed value.
    void TearDown() override { SetEnvironmentVariableW(L"USERPROFILE", _ownProfile.c_str()); }

    TestFolder _users{L"users"};

private:
    // Read while the fixture is constructed, which is before SetUp replaces the variable.
    std::wstring _ownProfile = [] {
        wchar_t buffer[MAX_PATH];
        return std::wstring(buffer, GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH));
    }();
};

TEST_P(ResolveInteractiveUserTest, ResolvesOrRefusesTheSessionsUser) {
    const UserCase& row = GetParam();
    RecordedFacts facts;
    facts.userName = row.userName;
    facts.domain = row.domain;
    facts.localAppDataValue = row.localAppDataValue;
    RecordingFileSecurity security;
    const std::wstring expectedFolder = std::wstring(kProfile) + L"\\" + row.localAppData;
    // The owner is attached to the folder the row expects, followed by an empty DACL.
    security.Give(expectedFolder, L"O:" + row.owner + L"D:");
    PathSecurity paths(security);

    try {
        const InteractiveUser user = ResolveInteractiveUser(facts, paths);
        // Reached only when nothing was thrown, so a row that names a failure stops here.
        ASSERT_TRUE(row.failure.empty()) << "resolved";
        EXPECT_EQ(user.appUser, row.appUser);
        // Exactly one lookup, with the domain in front when there is one: LUMVALE and jo give
        // LUMVALE\jo, no domain gives jo.
        EXPECT_EQ(facts.lookups, std::vector<std::wstring>{row.appUser});
        EXPECT_EQ(user.sid, kUserSid);
        EXPECT_EQ(user.profilePath, kProfile);
        EXPECT_EQ(user.localAppData, expectedFolder);
        EXPECT_EQ(user.configPath, expectedFolder + L"\\Lumvale\\conf\\LumvaleMain.conf");
    } catch (const Failure& failure) {
        const std::wstring expected = row.failure;
        // In a row that should resolve the expected text is empty, so the mismatch prints the
        // failure that came instead.
        EXPECT_EQ(failure.message(), expected) << "unexpected failure";
    }
}

// A wstring, because two character arrays cannot be joined with +.
const std::wstring kProfileText = kProfile;

// An empty registry value falls back to AppData\Local in the profile. The suffix row gives
// users\jo2, which begins with users\jo as text but is another folder, so the comparison must stop
// at a path separator. The last row names its folder although it fails, because the foreign owner
// has to be attached there; the user and the administrators are both accepted as owners.
INSTANTIATE_TEST_SUITE_P(
    RecordedFacts, ResolveInteractiveUserTest,
    ::testing::Values(
        UserCase{"DomainAccount", L"LUMVALE", L"jo", L"%USERPROFILE%\\AppData\\Local", kUserSid, L"LUMVALE\\jo",
                 L"AppData\\Local", L""},
        UserCase{"AccountWithoutDomain", L"", L"jo", L"%USERPROFILE%\\AppData\\Local", kUserSid, L"jo",
                 L"AppData\\Local", L""},
        UserCase{"VariableInSmallLetters", L"", L"jo", L"%userprofile%\\AppData\\Local", kUserSid, L"jo",
                 L"AppData\\Local", L""},
        UserCase{"UnloadedHive", L"", L"jo", L"", kUserSid, L"jo", L"AppData\\Local", L""},
        UserCase{"OwnedByAdministrators", L"", L"jo", L"%USERPROFILE%\\AppData\\Local", L"BA", L"jo",
                 L"AppData\\Local", L""},
        UserCase{"NoUserName", L"LUMVALE", L"", L"", kUserSid, L"", L"", L"The interactive Windows session has no user name."},
        UserCase{"OtherDrive", L"", L"jo", L"D:\\Local", kUserSid, L"", L"",
                 L"Target LocalAppData is outside the interactive profile."},
        UserCase{"ProfileNameWithSuffix", L"", L"jo", kProfileText + L"2\\AppData\\Local", kUserSid, L"", L"",
                 L"Target LocalAppData is outside the interactive profile."},
        UserCase{"MissingFolder", L"", L"jo", L"%USERPROFILE%\\AppData\\Missing", kUserSid, L"", L"",
                 L"Target LocalAppData does not exist: " + kProfileText + L"\\AppData\\Missing"},
        UserCase{"DirectorySymlink", L"", L"jo", L"%USERPROFILE%\\AppData\\Linked", kUserSid, L"", L"",
                 L"Refusing reparse point in privileged path: " + kProfileText + L"\\AppData\\Linked"},
        UserCase{"OwnedByAnotherUser", L"", L"jo", L"%USERPROFILE%\\AppData\\Local", L"S-1-5-21-7-8-9-1002", L"",
                 L"AppData\\Local", L"Target LocalAppData has an unexpected owner."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceUserProfileVariableTest, ReplacesOnlyTheFirstInAnyCapitals) {
    EXPECT_EQ(ReplaceUserProfileVariable(L"%UserProfile%\\a\\%USERPROFILE%", L"C:\\users\\jo"),
              L"C:\\users\\jo\\a\\%USERPROFILE%");
    EXPECT_EQ(ReplaceUserProfileVariable(L"D:\\Local", L"C:\\users\\jo"), L"D:\\Local");
}

TEST(ResolveInteractiveUserUnderWineTest, GivesTheSessionsAccountAndFolders) {
    // Session, account and registry are the real ones here, so the expected values are worked out
    // from the running system.
    SystemSessionFacts facts;
    RecordingFileSecurity security;
    PathSecurity paths(security);
    const InteractiveUser user = ResolveInteractiveUser(facts, paths);

    wchar_t name[256];
    DWORD size = 256;
    ASSERT_TRUE(GetUserNameW(name, &size));
    // Drops the domain. Without a backslash find gives npos, and npos + 1 wraps to 0, so the whole
    // name is compared.
    EXPECT_EQ(user.appUser.substr(user.appUser.find(L'\\') + 1), name);
    EXPECT_EQ(user.sid.rfind(L"S-1-5-21-", 0), 0u);
    // The registry value may hold variables such as %SystemDrive%, so it is expanded and made a
    // full path before comparing.
    EXPECT_EQ(user.profilePath,
              GetFullPath(ExpandEnvironment(facts.ReadRegistryString(
                  HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + user.sid,
                  L"ProfileImagePath"))));
    EXPECT_EQ(user.localAppData, user.profilePath + L"\\AppData\\Local");
    const std::wstring tail = L"Lumvale\\conf\\LumvaleMain.conf";
    EXPECT_EQ(user.configPath, user.localAppData + L"\\" + tail);
}

}  // namespace
}  // namespace lumvale::service_setup
