// The installer cache of one download: the name a version and URL give, what is
// reused, what a new download clears, and when a partial file may become the
// installer; and the one download session of the process.
#include "app/update/desktop_installer_download_session.h"
#include "app/update/update_installer_cache.h"

#include "app/utils/text_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace lumvale;

namespace {

// Covers the name, reuse and promotion of one download's installer file, and the session that
// admits a single download at a time. A name is a prefix made from the version followed by the
// SHA-256 of a JSON array of version and URL. The cache tests write real files into a temporary
// folder and follow a partial file until it is renamed to the installer or deleted; both reuse and
// promotion ask for more than kMinimumInstallerBytes. The session test follows a token from begin
// through cancel to end.
struct NameCase {
    const char* name;
    // No version and an empty one give the same name: the prefix app_update_ and an empty string
    // in the hashed array.
    std::optional<std::string> version;
    const char* expectedPrefix;
    const char* hashInput;  // the JSON text the hash is taken of
};

// The readable part loses information, the hash does not: "1.0" and "1_0" would both read v1_0,
// yet their JSON texts differ and so do their hashes. A run of replaced bytes gives one
// underscore, as the two bytes C3 A9 show.
const NameCase kNames[] = {
    {"DotsBlankAndSlashReplaced", "1.0 beta/2", "tolvar_update_v1_0_beta_2_", R"(["1.0 beta/2","u"])"},
    {"QuoteBackslashAndTabEscapedInTheHash", "a\"b\\c\td", "tolvar_update_va_b_c_d_", R"(["a\"b\\c\td","u"])"},
    {"NonAsciiRawInTheHashOneUnderscoreInTheName", "\xC3\xA9-1_x", "tolvar_update_v_-1_x_",
     "[\"\xC3\xA9-1_x\",\"u\"]"},
    {"NullVersion", std::nullopt, "app_update_", R"(["","u"])"},
    {"EmptyVersion", "", "app_update_", R"(["","u"])"},
};

class InstallerName : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstallerName, FollowsTheVersionAndHashesVersionAndUrl) {
    const NameCase& c = GetParam();
    EXPECT_EQ(UpdateInstallerCache::installerName(c.version, "u", ".exe"),
              c.expectedPrefix + text_util::sha256Hex(c.hashInput) + ".exe");
}

INSTANTIATE_TEST_SUITE_P(Versions, InstallerName, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerNameHash, IsTheSha256OfTheCompactJsonText) {
    // The digest is written out because the parameterised test computes its expectation with
    // sha256Hex and would not notice an error in that function.
    EXPECT_EQ(UpdateInstallerCache::installerName("1.0 beta/2", "u", ".exe"),
              "tolvar_update_v1_0_beta_2_a3d2ab02ae04435fb22403972143a9603ec0c3366104fdf65807446c8664a6b1.exe");
    // The URL appears only in the hash, so the same version from another address gets a file of
    // its own.
    EXPECT_NE(UpdateInstallerCache::installerName("1", "u", ".exe"),
              UpdateInstallerCache::installerName("1", "v", ".exe"));
}

class InstallerCache : public ::testing::Test {
protected:
    // The stream closes on return, so the file has its full size when the caller goes on to check
    // it.
    void write(const std::filesystem::path& file, std::int64_t bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<std::size_t>(bytes), 'x');
    }

    // Must stay above cache, whose initialiser reads this folder's path.
    QTemporaryDir folder;
    UpdateInstallerCache cache{folder.path().toStdString(), "https://host/installer.exe", "1.2"};
};

TEST_F(InstallerCache, ReusesOnlyAnInstallerStrictlyLargerThanTheMinimum) {
    EXPECT_FALSE(cache.hasReusableInstaller());
    // Exactly the minimum of 102400 bytes is still too small; one byte more, as written further
    // down, is enough.
    write(cache.installer(), UpdateInstallerCache::kMinimumInstallerBytes);
    EXPECT_FALSE(cache.hasReusableInstaller());
    cache.prepareDownload();
    EXPECT_FALSE(std::filesystem::exists(cache.installer())) << "a too small installer is downloaded again";

    write(cache.installer(), UpdateInstallerCache::kMinimumInstallerBytes + 1);
    // Left over from an earlier try: prepareDownload clears it even when the installer beside it
    // is kept.
    write(cache.partialInstaller(), 10);
    EXPECT_TRUE(cache.hasReusableInstaller());
    cache.prepareDownload();
    EXPECT_TRUE(std::filesystem::exists(cache.installer())) << "a reusable installer stays";
    EXPECT_FALSE(std::filesystem::exists(cache.partialInstaller()));
}

TEST_F(InstallerCache, PromotesALargeEnoughPartialFileByRenaming) {
    write(cache.partialInstaller(), UpdateInstallerCache::kMinimumInstallerBytes + 1);
    EXPECT_EQ(cache.promoteDownload(), cache.installer());
    EXPECT_FALSE(std::filesystem::exists(cache.partialInstaller()));
    EXPECT_EQ(std::filesystem::file_size(cache.installer()), UpdateInstallerCache::kMinimumInstallerBytes + 1);
}

TEST_F(InstallerCache, RefusesAndDeletesAMissingOrTooSmallPartialFile) {
    const std::string partial = cache.partialInstaller().string();
    write(cache.partialInstaller(), 2048);
    try {
        cache.promoteDownload();
        ADD_FAILURE() << "promoted";
    } catch (const UpdateInstallerStateError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot promote partial installer \"" + partial +
                                                 "\": observed size: 2048; required size is strictly greater than "
                                                 "102400.");
    }
    EXPECT_FALSE(std::filesystem::exists(cache.partialInstaller()));
    EXPECT_FALSE(std::filesystem::exists(cache.installer()));
    try {
        // The first refusal has deleted the partial file, so the same call now reports it as
        // missing instead of giving a size.
        cache.promoteDownload();
        ADD_FAILURE() << "promoted";
    } catch (const UpdateInstallerStateError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot promote partial installer \"" + partial +
                                                 "\": missing; required size is strictly greater than 102400.");
    }
}

TEST_F(InstallerCache, DiscardsThePartialFileAndFailsOnAFileItCannotDelete) {
    write(cache.partialInstaller(), 10);
    cache.discardPartial();
    EXPECT_FALSE(std::filesystem::exists(cache.partialInstaller()));
    cache.discardPartial();  // nothing there: nothing to do
    // A non-empty folder in the partial file's place cannot be deleted as a file.
    std::filesystem::create_directories(cache.partialInstaller() / "inside");
    // std::filesystem::remove does delete an empty folder, which is why another folder was put
    // inside.
    EXPECT_THROW(cache.discardPartial(), std::filesystem::filesystem_error);
}

TEST(DesktopInstallerDownloadSession, AllowsOneDownloadAtATime) {
    DesktopInstallerDownloadSession session;
    const std::optional<HttpCancelToken> first = session.begin();
    ASSERT_TRUE(first);
    EXPECT_FALSE(session.begin()) << "a second download while one runs";

    // end must compare tokens: if it simply cleared the session, a download that ends late could
    // free the place of a newer one.
    session.end(HttpCancelToken());
    EXPECT_TRUE(session.isBusy()) << "another token ends nothing";
    session.cancel();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(session.isBusy()) << "a cancelled download stays until it has unwound";
    session.end(*first);
    EXPECT_FALSE(session.isBusy());
    session.cancel();  // idle: nothing to cancel
    // Each begin gives a fresh token, so the cancel of the earlier download does not carry over to
    // this one.
    const std::optional<HttpCancelToken> next = session.begin();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isCancelled());
}

}  // namespace
