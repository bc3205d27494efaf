/*
 * Tests how per-user folders are made private and how the storage channel answers. One group
 * builds the access rule text, lets Windows parse it and compares the resulting lists. The other
 * sends method calls through a fixture whose platform hooks are replaced, so a test can choose the
 * user folder and which step fails. Folders made on disk lie below the temp path and carry the
 * process ID, which keeps parallel runs apart.
 */
#include "runner/win32/private_directory.h"

#include "runner/storage_lifecycle_channel.h"
#include "runner/win32/utf8.h"
#include "tests/runner/win32/recording_method_result.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace runner::win32 {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// A security descriptor parsed from SDDL, with its DACL.
class Descriptor {
public:
    explicit Descriptor(const std::wstring& sddl) {
        PSECURITY_DESCRIPTOR raw = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw, nullptr));
        _descriptor.reset(raw);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorDacl(raw, &present, &_dacl, &defaulted);
    }
    // Points into the memory held by _descriptor, so the Descriptor must outlive every use of the
    // list.
    const ACL* dacl() const { return _dacl; }

private:
    // The conversion call hands out a block that has to go back through LocalFree, not delete.
    struct Free {
        void operator()(void* p) const { LocalFree(p); }
    };
    std::unique_ptr<void, Free> _descriptor;
    ACL* _dacl = nullptr;
};

TEST(PrivateDirectoryTest, TheDescriptorIsProtectedWithSystemAdministratorsAndTheUser) {
    // P keeps the parent's entries out, OICI passes an entry on to files and subfolders, and FA
    // grants full access.
    EXPECT_EQ(BuildPrivateSddl(kSid),
              std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + kSid + L")");
    const Descriptor descriptor(BuildPrivateSddl(kSid));
    ASSERT_NE(descriptor.dacl(), nullptr);
    EXPECT_EQ(descriptor.dacl()->AceCount, 3);
}

TEST(PrivateDirectoryTest, AReadBackMatchesOnlyWhenProtectedAndEqualByteForByte) {
    const Descriptor applied(BuildPrivateSddl(kSid));
    // A second parse gives equal bytes at another address, so a match cannot come from comparing
    // pointers.
    const Descriptor same(BuildPrivateSddl(kSid));
    // Differs in the last number of the SID, 1002 for 1001, so size and entry count stay equal and
    // the SID bytes alone tell the lists apart.
    const Descriptor otherUser(BuildPrivateSddl(L"S-1-5-21-1004336348-1177238915-682003330-1002"));
    const Descriptor fewerEntries(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    // Same size again, but the user's entry lacks OICI, so files created inside would not receive
    // it.
    const Descriptor notInherited(std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;FA;;;") + kSid + L")");

    // The second row pairs the matching list with a missing protected flag, since such a folder
    // still takes entries from its parent. The null row must be refused because Windows treats a
    // null DACL as access for everyone.
    const struct {
        const char* name;
        SECURITY_DESCRIPTOR_CONTROL control;
        const ACL* readBack;
        bool matches;
    } cases[] = {
        {"the same entries", SE_DACL_PROTECTED | SE_DACL_PRESENT, same.dacl(), true},
        {"not protected", SE_DACL_PRESENT, same.dacl(), false},
        {"no DACL", SE_DACL_PROTECTED, nullptr, false},
        {"another user, same size", SE_DACL_PROTECTED, otherUser.dacl(), false},
        {"an entry missing", SE_DACL_PROTECTED, fewerEntries.dacl(), false},
        {"an entry not inherited", SE_DACL_PROTECTED, notInherited.dacl(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(DaclMatches(c.control, c.readBack, applied.dacl()), c.matches) << c.name;
}

TEST(PrivateDirectoryTest, TheUserIsTheTokensUser) {
    DWORD error = 0;
    const std::wstring sid = GetCurrentUserSidString(error);
    EXPECT_EQ(error, 0u);
    // rfind from position 0 is a starts-with test; the rest of the SID depends on the account
    // running the tests.
    EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u);
    EXPECT_FALSE(GetLocalAppDataPath().empty());
}

// A fresh per-user folder for the channel, removed afterwards; the folders
// are made private by a scripted step that records them.
class StorageChannelTest : public ::testing::Test {
protected:
    StorageChannelTest() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The non-ASCII letter makes the path answer depend on a correct UTF-8 conversion.
        _folder = fs::path(temp) / (L"lumvale-\u00FC-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(_folder);
        _platform = runner::NativeStoragePlatform();
        _platform.userDataFolder = [this] { return _folder; };
        _platform.ensurePrivateDirectory = [this](const fs::path& directory, int& error) {
            madePrivate.push_back(directory);
            // The folder is recorded first, so the size is the 1-based number of this call and a
            // failAt of 0 never matches. Nothing is created on disk here.
            error = madePrivate.size() == failAt ? ERROR_ACCESS_DENIED : 0;
            return error == 0;
        };
    }
    ~StorageChannelTest() override { fs::remove_all(_folder); }

    test::MethodAnswer call(const std::string& method) {
        return test::answerOf(method, [this](const auto& c, auto result) {
            HandleStorageLifecycleCall(c, std::move(result), _platform);
        });
    }
    fs::path base() const { return _folder / L"Lumvale"; }
    void forgetTheUserFolder() {
        _platform.userDataFolder = [] { return fs::path(); };
    }

    std::vector<fs::path> madePrivate;
    size_t failAt = 0;  // the call of ensurePrivateDirectory that fails (1-based), 0 for none

private:
    fs::path _folder;
    runner::StoragePlatform _platform;
};

TEST_F(StorageChannelTest, InstallationPathMakesTheThreeFoldersPrivateAndAnswersTheBackslashedPath) {
    const auto answer = call("installationPath");
    ASSERT_EQ(answer.kind, test::MethodAnswer::Kind::success);
    const fs::path installation = base() / L"storage" / L"installation";
    EXPECT_EQ(*answer.value.getIf<std::string>(), WideToUtf8(installation.wstring()));
    EXPECT_NE(answer.value.getIf<std::string>()->find("\\Lumvale\\storage\\installation"), std::string::npos);
    // The order counts: a parent is made private before the folder inside it.
    EXPECT_EQ(madePrivate, (std::vector<fs::path>{base(), base() / L"storage", installation}));
}

TEST_F(StorageChannelTest, TheFirstFolderThatFailsIsTheErrorAndNoFolderIsTriedAfterIt) {
    // The first folder succeeds, the second fails with 5 (access denied), and the third must not
    // be recorded.
    failAt = 2;
    auto answer = call("installationPath");
    EXPECT_EQ(answer.kind, test::MethodAnswer::Kind::error);
    EXPECT_EQ(answer.code, "storage_path");
    EXPECT_EQ(answer.message, "Unable to create storage directory (win32=5)");
    EXPECT_EQ(madePrivate.size(), 2u);

    // failAt is still 2, but two calls are already recorded, so another one would succeed. The 3
    // (path not found) therefore comes from the empty user folder.
    forgetTheUserFolder();
    answer = call("installationPath");
    EXPECT_EQ(answer.message, "Unable to create storage directory (win32=3)");
}

TEST(PrivateDirectoryTest, CreatesTheFolderAndJudgesTheDaclByWhatItReadsBack) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const fs::path folder = fs::path(temp) / (L"lumvale-dacl-" + std::to_wstring(GetCurrentProcessId()));
    const fs::path nested = folder / L"storage" / L"installation";
    DWORD error = 0;
    const bool made = EnsurePrivateDirectory(nested.wstring(), error);
    // Checked whatever the call returned: the folder and its missing parents must exist even when
    // the list read back is judged wrong.
    EXPECT_TRUE(fs::is_directory(nested));
    // Windows reads back the DACL it applied; Wine accepts it but reads back
    // another, which must then count as a failure.
    EXPECT_TRUE(made ? error == 0 : error == ERROR_INVALID_ACL) << error;
    fs::remove_all(folder);
}

TEST_F(StorageChannelTest, ClearPlatformResidueRemovesVpnAndCacheOnly) {
    fs::create_directories(base() / L"vpn" / L"conf");
    fs::create_directories(base() / L"cache");
    fs::create_directories(base() / L"storage" / L"installation");
    // The second round finds both folders already gone and must still succeed with a null value.
    for (int round = 0; round < 2; ++round) {
        const auto answer = call("clearPlatformResidue");
        EXPECT_EQ(answer.kind, test::MethodAnswer::Kind::success);
        EXPECT_TRUE(answer.value.isNull());
    }
    EXPECT_FALSE(fs::exists(base() / L"vpn"));
    EXPECT_FALSE(fs::exists(base() / L"cache"));
    EXPECT_TRUE(fs::exists(base() / L"storage" / L"installation"));
    EXPECT_EQ(call("InstallationPath").kind, test::MethodAnswer::Kind::notImplemented);
}

}  // namespace
}  // namespace runner::win32
