/*
 * Tests the checks a file must pass before it is used: its SHA-256 sum, a handle that keeps
 * writers out, and its publisher's signature. Outcome runs a step and gives the failure message,
 * or an empty string when nothing was thrown, so acceptance and refusal are compared the same way.
 * The files are written into test folders, except for the signed ones, which lie beside the test
 * program.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/file_verification.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace lumvale::service_setup {
namespace {

using testing::Outcome;

using testing::TestFolder;
using testing::WriteBytes;

// Sums are kept in capitals because ComputeFileSha256 returns them so and is compared exactly;
// RequireSha256Match ignores case.
constexpr wchar_t kEmptySum[] = L"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
constexpr wchar_t kAbcSum[] = L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

TEST(FileHashTest, SumsInEitherCaseMatchAndAMismatchNamesBoth) {
    const TestFolder folder(L"hash");
    WriteBytes(folder / L"empty.bin", "");
    WriteBytes(folder / L"abc.bin", "abc");

    EXPECT_EQ(ComputeFileSha256(folder / L"empty.bin"), kEmptySum);
    std::wstring lower = kEmptySum;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(towlower(c));
    }
    EXPECT_EQ(Outcome([&] { RequireSha256Match(folder / L"empty.bin", lower); }), L"");
    // The wrong sum is passed on purpose: the message must give the path, then the expected sum,
    // then the actual one.
    EXPECT_EQ(Outcome([&] { RequireSha256Match(folder / L"abc.bin", kEmptySum); }),
              L"SHA256 mismatch for " + (folder / L"abc.bin") + L": expected " + kEmptySum + L", got " + kAbcSum);
}

TEST(FileHashTest, AFileLargerThanOneBlockIsHashedWhole) {
    const TestFolder folder(L"hash_large");
    // 131079 bytes: two runs of 65536 and a rest of 7, so a reader that stops after one block or
    // drops the short tail gets another sum.
    WriteBytes(folder / L"large.bin", std::string(65536 * 2 + 7, 'a'));
    EXPECT_EQ(ComputeFileSha256(folder / L"large.bin"), L"0DA59584AEA281A3CDB1D4D6A847C26E594998CB6C58EE9668B04178A0AAB69C");
}

TEST(FileHashTest, AFolderIsRefusedBeforeAnythingIsOpened) {
    const TestFolder folder(L"hash_folder");
    EXPECT_EQ(Outcome([&] { ComputeFileSha256(folder.path()); }), L"Expected a regular file: " + folder.path());
    // A missing file gets the same message as a folder, not an error from opening it.
    EXPECT_EQ(Outcome([&] { ComputeFileSha256(folder / L"missing.bin"); }),
              L"Expected a regular file: " + (folder / L"missing.bin"));
}

TEST(VerifiedFileTest, AFileSomeoneMayWriteIsNotOpenedAndAHeldFileCannotBeWritten) {
    const TestFolder folder(L"held");
    const std::wstring path = folder / L"wireguard_svc.exe";
    WriteBytes(path, "abc");
    {
        // This handle shares both reading and writing, so the refusal below comes from
        // VerifiedFile not sharing the file with a writer. Error 32 is the sharing violation.
        const FileHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer.valid());
        EXPECT_EQ(Outcome([&] { VerifiedFile file(path); }).rfind(L"Unable to open " + path + L" (32): ", 0), 0u);
    }
    // The writer was closed at the end of the block above; otherwise this would throw as well.
    const VerifiedFile held(path);
    held.RequireSha256Match(kAbcSum);
    // The same call succeeded earlier, so what stops it now is the open VerifiedFile. While it
    // lives, the content that was hashed cannot change.
    const FileHandle writer(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(held.ComputeSha256(), kAbcSum);  // hashing again reads from the start
}

struct SignatureCase {
    const char* name;
    const wchar_t* fixture;
    const wchar_t* refusal;  // empty: accepted
    friend void PrintTo(const SignatureCase& row, std::ostream* out) { *out << row.name; }
};

class WintunSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(WintunSignatureTest, OnlyAValidSignatureByTheWintunPublisherPasses) {
    const std::wstring path = testing::ProgramFolder() + L"\\signing_fixtures\\" + GetParam().fixture;
    ASSERT_TRUE(testing::Exists(path));
    const std::wstring refusal = GetParam().refusal;
    // Refusal messages end in the path, so the rows hold just the text before it.
    EXPECT_EQ(Outcome([&] { VerifyWintunSignature(path); }), refusal.empty() ? L"" : refusal + path);
}

// A file that is unsigned or was changed after signing fails the signature itself, while a valid
// signature by someone else fails on the signer's name. That name is compared whole, so a longer
// one starting with the publisher's is refused, but capitals do not matter.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WintunSignatureTest,
    ::testing::Values(
        SignatureCase{"Unsigned", L"unsigned.dll", L"wintun.dll Authenticode verification failed: "},
        SignatureCase{"TamperedAfterSigning", L"tampered.dll", L"wintun.dll Authenticode verification failed: "},
        SignatureCase{"OtherPublisher", L"other_publisher.dll", L"wintun.dll signer is not WireGuard LLC: "},
        SignatureCase{"PublisherNameAsPrefix", L"wireguard_holdings.dll", L"wintun.dll signer is not WireGuard LLC: "},
        SignatureCase{"WintunPublisher", L"wireguard.dll", L""},
        SignatureCase{"WintunPublisherInOtherCapitals", L"wireguard_capitals.dll", L""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale::service_setup
