/*
 * Exercises the rules that decide which paths an elevated install may use and which owner and DACL
 * it puts on them. Checks on a path's shape are free functions, while those that read or set
 * security go through a PathSecurity built on a RecordingFileSecurity, so a test chooses the
 * descriptor a folder appears to have and then inspects what was applied. Folders, files and links
 * are really created on disk. Outcome gives an empty string when the call returns normally and the
 * failure's text when it throws, so one comparison covers both results.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/privileged_paths.h"
#include "service_setup/win32/security_descriptor.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace lumvale::service_setup {
namespace {

using testing::Outcome;

using testing::MakeDirectorySymlink;
using testing::MakeFolders;
using testing::NormalizedSddl;
using testing::RecordingFileSecurity;
using testing::TestFolder;

struct InstallRootCase {
    const char* name;
    std::wstring path;
    // Selects between an empty outcome and the refusal the test builds from path, so a row holds
    // no message of its own.
    bool accepted;
    // GoogleTest finds this overload when it prints a parameter; without it a failing case would
    // show the struct's raw bytes.
    friend void PrintTo(const InstallRootCase& row, std::ostream* out) { *out << row.name; }
};

class StandardInstallRootTest : public ::testing::TestWithParam<InstallRootCase> {};

TEST_P(StandardInstallRootTest, OnlyTheDriveLetterMayVary) {
    const std::wstring refusal = L"Refusing non-standard privileged install root: " + GetParam().path;
    EXPECT_EQ(Outcome([] { RequireStandardInstallRoot(GetParam().path); }), GetParam().accepted ? L"" : refusal);
}

// Letter case and one trailing backslash are tolerated besides the drive letter. The Subfolder and
// OtherName rows both begin with the accepted path, so a plain prefix comparison would wrongly let
// them through.
INSTANTIATE_TEST_SUITE_P(
    Roots, StandardInstallRootTest,
    ::testing::Values(InstallRootCase{"OtherDrive", L"D:\\Program Files\\Lumvale", true},
                      InstallRootCase{"OtherCapitals", L"c:\\PROGRAM FILES\\LUMVALE", true},
                      InstallRootCase{"TrailingBackslash", L"C:\\Program Files\\Lumvale\\", true},
                      InstallRootCase{"ThirtyTwoBitFolder", L"C:\\Program Files (x86)\\Lumvale", false},
                      InstallRootCase{"Subfolder", L"C:\\Program Files\\Lumvale\\bin", false},
                      InstallRootCase{"Share", L"\\\\server\\share\\Lumvale", false},
                      InstallRootCase{"OtherName", L"C:\\Program Files\\Lumvale2", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivilegedPathTest, ADirectorySymlinkAsTheSecondFolderIsRefusedByItsPrefix) {
    const TestFolder folder(L"privileged_link");
    MakeFolders(folder / L"target\\inner");
    const std::wstring link = L"C:\\lumvale_setup_tests\\privileged_link_symlink";
    MakeDirectorySymlink(link, folder / L"target");

    // inner is an ordinary folder once the link has been followed, so looking only at the deepest
    // existing part would miss the redirection. The refusal names the link, the prefix at which
    // the check stops, and not the whole path.
    EXPECT_EQ(Outcome([&] { RequirePrivilegedPath(link + L"\\inner\\file.conf"); }),
              L"Refusing reparse point in privileged path: " + link);
    // The link was made by its full path and not below folder, so it is removed by hand. EXPECT_EQ
    // above does not end the test, which lets this line run after a mismatch too.
    testing::RemoveTree(link);
}

TEST(PrivilegedPathTest, MissingPartsAreAcceptedAndOnlyDrivePathsAreLookedAt) {
    // A folder that does not exist yet cannot be a reparse point, so a path whose parts are all
    // missing passes.
    EXPECT_EQ(Outcome([] { RequirePrivilegedPath(L"C:\\lumvale_missing_root\\a\\b"); }), L"");
    EXPECT_EQ(Outcome([] { RequirePrivilegedPath(L"C:\\Windows\\System32"); }), L"");
    EXPECT_EQ(Outcome([] { RequirePrivilegedPath(L"\\\\server\\share\\x"); }),
              L"Refusing non-drive path: \\\\server\\share\\x");
    // This form does reach drive C, but it does not start with a letter and a colon, so it gets
    // the same refusal as a share.
    EXPECT_EQ(Outcome([] { RequirePrivilegedPath(L"\\\\?\\C:\\Windows"); }),
              L"Refusing non-drive path: \\\\?\\C:\\Windows");
}

// Descriptor bytes of the text with one entry turned into a conditional
// (callback) allow entry; the system's SDDL conversion here makes none.
std::vector<BYTE> WithConditionalEntry(const std::wstring& sddl, DWORD index) {
    std::vector<BYTE> bytes = SddlDescriptor(sddl, L"test SDDL").bytes();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // The descriptor is one block of bytes, so dacl and entry point into the vector and the edit
    // below changes what is returned.
    GetSecurityDescriptorDacl(bytes.data(), &present, &dacl, &defaulted);
    void* entry = nullptr;
    // index counts from 0 in the order of the text and must name an entry that exists.
    GetAce(dacl, index, &entry);
    // Both entry types lay out header, mask and SID alike, so changing the type byte is enough and
    // no size has to be adjusted.
    static_cast<ACE_HEADER*>(entry)->AceType = ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    return bytes;
}

struct TrustCase {
    const char* name;
    std::wstring sddl;
    std::wstring refusal;  // empty: trusted
    // Index, from 0, of the entry to turn conditional; -1 leaves the descriptor as written.
    int conditionalEntry = -1;
    friend void PrintTo(const TrustCase& row, std::ostream* out) { *out << row.name; }
};

class TrustedExistingPathTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustedExistingPathTest, JudgesTheOwnerAndTheEntries) {
    const TestFolder folder(L"trusted");
    RecordingFileSecurity security;
    // The descriptor goes to the recorder and not onto the folder, so a row can claim an owner
    // such as S-1-5-21-1-2-3-1001 without that account existing.
    if (GetParam().conditionalEntry >= 0) {
        security.Give(folder.path(), WithConditionalEntry(GetParam().sddl, GetParam().conditionalEntry));
    } else {
        security.Give(folder.path(), GetParam().sddl);
    }
    PathSecurity paths(security);
    // A refusal ends with the path of the folder made for this run, so the row supplies just the
    // text before it.
    const std::wstring expected = GetParam().refusal.empty() ? L"" : GetParam().refusal + folder.path();
    EXPECT_EQ(Outcome([&] { paths.RequireTrustedExistingPath(folder.path()); }), expected);
}

// Entry 0 gives SYSTEM full control and entry 1 the administrators. An entry appended by a row
// therefore has index 2, which the conditionalEntry values rely on.
const std::wstring kTrusted = L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)";

// The system and the administrators each need full control, and the last entry for an identity
// counts: FA then FR for SYSTEM is judged as FR. A conditional entry counts against the path when
// it lets users write (index 2), but not in its favour when it gives administrators full control
// (index 1). Deny entries are passed over. "D:" without entries is a DACL that grants nothing,
// while leaving "D:" out means there is no DACL, hence the two different messages.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, TrustedExistingPathTest,
    ::testing::Values(
        TrustCase{"EveryoneMayReadAndExecute", kTrusted + L"(A;;0x1200A9;;;WD)", L""},
        TrustCase{"GenericAllCountsAsFullControl", L"O:SYD:(A;;GA;;;SY)(A;;GA;;;BA)", L""},
        TrustCase{"UsersWithWriteData", kTrusted + L"(A;;0x1200A9;;;WD)(A;;0x2;;;BU)",
                  L"Unsafe writable ACE on existing Lumvale path: "},
        TrustCase{"ConditionalEntryGivingUsersWriteData", kTrusted + L"(A;;0x2;;;BU)",
                  L"Unsafe writable ACE on existing Lumvale path: ", 2},
        TrustCase{"AdministratorsOnlyRead", L"O:BAD:(A;;FA;;;SY)(A;;FR;;;BA)",
                  L"Existing Lumvale path lacks trusted administrator ACLs: "},
        TrustCase{"ALaterEntryReplacesTheEarlierOne", kTrusted + L"(A;;FR;;;SY)",
                  L"Existing Lumvale path lacks trusted administrator ACLs: "},
        TrustCase{"ConditionalFullControlIsNotTrusted", kTrusted, L"Existing Lumvale path lacks trusted administrator ACLs: ",
                  1},
        TrustCase{"ADenyEntryChangesNothing", L"O:BAD:(D;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;BA)", L""},
        TrustCase{"EmptyDacl", L"O:BAD:", L"Existing Lumvale path lacks trusted administrator ACLs: "},
        TrustCase{"NoDacl", L"O:BA", L"Missing DACL on existing Lumvale path: "},
        TrustCase{"OwnedByAUser", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;BA)",
                  L"Unsafe owner on existing Lumvale path: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppliedSecurityTest, TreeAndProgramDataTextsAreAppliedExactly) {
    // P keeps inherited entries out, and OICI passes each entry on to the files and folders below.
    // A file has nothing below it, so the false form drops those flags.
    EXPECT_EQ(ApplicationTreeSddl(true), L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200A9;;;BU)");
    EXPECT_EQ(ApplicationTreeSddl(false), L"O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200A9;;;BU)");
    // There is no BU entry here, so ordinary users get nothing from this text, whereas the
    // application tree lets them read and execute.
    EXPECT_EQ(ProgramDataSddl(true), L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");

    const TestFolder folder(L"applied");
    testing::WriteBytes(folder / L"file.bin", "x");
    RecordingFileSecurity security;
    PathSecurity paths(security);
    paths.ApplyApplicationTreeAcl(folder.path(), true);
    paths.ApplyApplicationTreeAcl(folder / L"file.bin", false);
    // This is the folder's second descriptor and replaces the first as the recorder's answer, so
    // the trust check at the end reads the program data text.
    paths.ApplyProgramDataAcl(folder.path(), true);

    // Ends the test when the count is wrong, because the indexing below would otherwise run past
    // the vector.
    ASSERT_EQ(security.applied().size(), 3u);
    EXPECT_EQ(security.applied()[0].sddl, NormalizedSddl(ApplicationTreeSddl(true)));
    EXPECT_EQ(security.applied()[1].sddl, NormalizedSddl(ApplicationTreeSddl(false)));
    EXPECT_EQ(security.applied()[2].sddl, NormalizedSddl(ProgramDataSddl(true)));
    // What was applied is what the trust check reads back, and it passes.
    EXPECT_EQ(Outcome([&] { paths.RequireTrustedExistingPath(folder.path()); }), L"");
}

TEST(AppliedSecurityTest, AMissingObjectFailsWhereItsSecurityIsSet) {
    const TestFolder folder(L"applied_missing");
    RecordingFileSecurity security;
    PathSecurity paths(security);
    const std::wstring missing = folder / L"installer";
    // rfind from position 0 can match just at the start, which leaves out the system's description
    // of error 2 (file not found), whose wording varies with the language.
    EXPECT_EQ(Outcome([&] { paths.ApplyApplicationTreeAcl(missing, true); })
                  .rfind(L"SetFileSecurityW failed for " + missing + L" (2): ", 0),
              0u);
    // The failure arises before the descriptor reaches the recorder.
    EXPECT_TRUE(security.applied().empty());
}

TEST(AppliedSecurityTest, AProgramDataFileWithASecondNameIsRefused) {
    const TestFolder folder(L"applied_links");
    testing::WriteBytes(folder / L"setup.log", "");
    // A hard link is a second name for the same file, and a DACL belongs to the file, so securing
    // setup.log would change other.log as well. Without the link there would be nothing to refuse,
    // hence the ASSERT.
    ASSERT_TRUE(CreateHardLinkW((folder / L"other.log").c_str(), (folder / L"setup.log").c_str(), nullptr));
    RecordingFileSecurity security;
    PathSecurity paths(security);
    EXPECT_EQ(Outcome([&] { paths.ApplyProgramDataAcl(folder / L"setup.log", false); }),
              L"Refusing hard-linked file in privileged path: " + (folder / L"setup.log"));
    EXPECT_TRUE(security.applied().empty());
}

TEST(SecureApplicationTreeTest, SecuresParentsBeforeChildrenWithFolderAndFileTexts) {
    const TestFolder folder(L"tree");
    MakeFolders(folder / L"bin\\plugins");
    testing::WriteBytes(folder / L"bin\\plugins\\tunnel.dll", "dll");
    testing::WriteBytes(folder / L"wintun.dll", "dll");
    RecordingFileSecurity security;
    PathSecurity paths(security);

    paths.SecureApplicationTree(folder.path());

    const std::vector<RecordingFileSecurity::Applied>& applied = security.applied();
    // The five objects are the root, bin, bin\plugins and the two DLL files.
    ASSERT_EQ(applied.size(), 5u);
    EXPECT_EQ(applied[0].path, folder.path());
    // Finds when a path was secured, or -1 if it was not. The test fixes no order between siblings
    // such as bin and wintun.dll, just between a parent and what lies below it.
    const auto position = [&](const std::wstring& path) {
        for (size_t i = 0; i < applied.size(); ++i) {
            if (applied[i].path == path) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // If a child came first, the parent's old entries would still govern for a while who may
    // delete or replace that child.
    EXPECT_LT(position(folder / L"bin"), position(folder / L"bin\\plugins"));
    EXPECT_LT(position(folder / L"bin\\plugins"), position(folder / L"bin\\plugins\\tunnel.dll"));
    EXPECT_EQ(applied[static_cast<size_t>(position(folder / L"wintun.dll"))].sddl,
              NormalizedSddl(ApplicationTreeSddl(false)));
    EXPECT_EQ(applied[static_cast<size_t>(position(folder / L"bin\\plugins"))].sddl,
              NormalizedSddl(ApplicationTreeSddl(true)));
}

TEST(SecureApplicationTreeTest, StopsAtADirectorySymlinkThreeLevelsDown) {
    const TestFolder folder(L"tree_link");
    MakeFolders(folder / L"a\\b");
    MakeFolders(folder / L"elsewhere");
    MakeDirectorySymlink(folder / L"a\\b\\c", folder / L"elsewhere");
    RecordingFileSecurity security;
    PathSecurity paths(security);

    EXPECT_EQ(Outcome([&] { paths.SecureApplicationTree(folder.path()); }),
              L"Refusing reparse point in privileged application tree: " + (folder / L"a\\b\\c"));
    // What was applied before the link was met stays applied; nothing is rolled back. elsewhere is
    // an ordinary folder in the same tree, and its absence shows that the walk goes down through a
    // first and ends at the link.
    EXPECT_EQ(security.appliedPaths(), (std::vector<std::wstring>{folder.path(), folder / L"a", folder / L"a\\b"}));
}

TEST(CreatePrivilegedDirectoryTest, CreatesEveryMissingLevel) {
    const TestFolder folder(L"create");
    RecordingFileSecurity security;
    PathSecurity paths(security);
    // None of the three levels exists yet, and Windows creates one level per call, so the path has
    // to be built from the top down.
    paths.CreatePrivilegedDirectory(folder / L"Lumvale\\conf\\deeper");
    EXPECT_TRUE(GetFileAttributesW((folder / L"Lumvale\\conf\\deeper").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    paths.CreatePrivilegedDirectory(folder / L"Lumvale\\conf");  // existing levels are fine
}

TEST(CreatePrivilegedDirectoryTest, AFileInTheWayIsReportedWithItsCode) {
    const TestFolder folder(L"create_file");
    // A plain file takes the name of the first level, so conf cannot be created below it.
    testing::WriteBytes(folder / L"Lumvale", "not a folder");
    RecordingFileSecurity security;
    PathSecurity paths(security);
    const std::wstring path = folder / L"Lumvale\\conf";
    EXPECT_EQ(Outcome([&] { paths.CreatePrivilegedDirectory(path); }).rfind(L"Unable to create directory " + path + L": ", 0),
              0u);
}

TEST(CreatePrivilegedDirectoryTest, ThroughADirectorySymlinkNothingIsCreatedAtTheTarget) {
    const TestFolder folder(L"create_link");
    MakeFolders(folder / L"target");
    MakeDirectorySymlink(folder / L"Lumvale", folder / L"target");
    RecordingFileSecurity security;
    PathSecurity paths(security);

    // Creating conf through the link would put it inside target, so the link has to be noticed
    // before the first directory is made. The next check looks on the target's side for that
    // reason.
    EXPECT_EQ(Outcome([&] { paths.CreatePrivilegedDirectory(folder / L"Lumvale\\conf"); }),
              L"Refusing reparse point in privileged path: " + (folder / L"Lumvale"));
    EXPECT_FALSE(testing::Exists(folder / L"target\\conf"));
}

}  // namespace
}  // namespace lumvale::service_setup
