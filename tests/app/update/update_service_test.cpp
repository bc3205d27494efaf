// The self-update's download, check and launch against the update host's
// stand-in over real TLS, on the fake clock: the cache, the transfers that fail,
// a cancel, a second download, and the verification of what was downloaded.
#include "app/update/update_service.h"

#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/update/update_installer_cache.h"
#include "app/utils/text_util.h"
#include "base/async/fake_clock.h"
#include "standins/update_server/update_server_standin.h"
#include "tests/app/update/installer_fixtures.h"
#include "tests/app/utils/log_export/log_export_test_support.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lumvale;
using namespace update_test;

namespace {

// Drives UpdateService from the request for an installer to its launch and checks the callbacks,
// the log records and the files left on disk. A download either reuses the cached installer or
// writes a partial file and promotes it; the launch then checks what was downloaded before the
// launcher gets it. update() runs that whole path, while startDownload() covers the download
// alone, so that a test can stall, cancel or release it midway. The server answers over TLS on
// loopback, the stall limit runs on a fake clock, and the launcher only records what it is given.
constexpr const char* kInstallerPath = "/downloads/lumvale_setup.exe";
// The version and the URL together name the cached file, so cache() and each download must use
// this same version to meet at the same path.
const std::optional<std::string> kVersion = "2.1.0";

// Records what it was asked to start, and the held bytes it would have run.
struct RecordingLauncher : InstallerLauncher {
    void start(const HeldInstaller& installer) override {
        // The hook comes before anything is recorded: it may replace the file under its name, and
        // if it throws, both lists stay as they were.
        if (beforeStart) beforeStart(installer);
        started.push_back(installer.path());
        // Taken from the held installer and not read again through the path, so it still tells
        // which bytes would have run after the name was given to another file.
        startedSha256.push_back(installer.sha256Hex());
    }
    std::function<void(const HeldInstaller&)> beforeStart;
    std::vector<std::filesystem::path> started;
    std::vector<std::string> startedSha256;
};

// Collects what the callbacks reported. The callbacks keep references to it, so it must live until
// the download has ended.
struct UpdateOutcome {
    std::vector<double> progress;
    std::vector<std::string> errors;
    int successes = 0;
};

// The view carries its length, so zero bytes inside an image are hashed like the others and do not
// cut it short.
std::string sha256Of(const QByteArray& bytes) {
    return text_util::sha256Hex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

class UpdateServiceTest : public ::testing::Test {
protected:
    explicit UpdateServiceTest(InstallerDownloadLimits limits = {})
        : service(texts.port, httpLog, UpdateDownloadFolder(temporaryRoot()), signatures, launcher, limits) {}

    std::filesystem::path temporaryRoot() const { return std::filesystem::path(temp.path().toStdString()); }
    std::string url() const { return "https://localhost:" + std::to_string(port) + kInstallerPath; }
    // Builds the paths at which the tests look for the service's files: lumvale/update below the
    // temporary folder, with the name made from URL and version. If the service's folder layout
    // changes, this has to change with it, or the checks that a file is absent would pass for the
    // wrong path.
    UpdateInstallerCache cache() const {
        return UpdateInstallerCache(temporaryRoot() / "lumvale" / "update", url(), kVersion);
    }

    void serveFixture(const std::string& name, bool declareLength = true) {
        UpdateServerReply reply;
        reply.contentType = "application/octet-stream";
        reply.body = fixtureBytes(name);
        reply.declareLength = declareLength;
        server.serve(kInstallerPath, std::move(reply));
    }

    // Runs the whole update for the manifest's platform entry and waits for its end
    // (and for the launch that follows a download).
    UpdateOutcome update(std::optional<std::string> pin = std::nullopt) {
        UpdateOutcome outcome;
        PlatformInfo platform;
        platform.url = url();
        platform.sha256 = std::move(pin);
        const base::Future<void> done = service.handleDesktopUpdate(
            platform, [&](double fraction) { outcome.progress.push_back(fraction); }, [&] { ++outcome.successes; },
            [&](const std::string& text) { outcome.errors.push_back(text); }, kVersion);
        EXPECT_TRUE(test::runUntilComplete(done));
        // The completed future does not show that the launch has reported, so this waits for the
        // first success or error, for two seconds at most. Its result is not checked here: if
        // neither came, the counts in the outcome show it to the calling test.
        test::runUntil([&] { return outcome.successes + static_cast<int>(outcome.errors.size()) > 0; },
                       std::chrono::milliseconds(2000));
        return outcome;
    }

    // Starts a download whose end the test drives.
    base::Future<void> startDownload(UpdateOutcome& outcome, std::vector<std::filesystem::path>& downloaded) {
        // Both arguments are captured by reference and must outlive the returned future. The
        // download callback only notes the path, so nothing is launched from here.
        return service.downloadInstallerWithProgress(
            url(), [&](double fraction) { outcome.progress.push_back(fraction); },
            [&](std::filesystem::path path) { downloaded.push_back(std::move(path)); },
            [&](const std::string& text) { outcome.errors.push_back(text); }, kVersion);
    }

    template <class T>
    T resultOf(const base::Future<T>& pending) {
        EXPECT_TRUE(test::runUntilComplete(pending));
        return pending.result();
    }

    // Gives -1 as long as there is no partial file. A test can therefore poll from the start
    // without an exception, and can tell a missing file from an empty one.
    std::int64_t partialSize() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(cache().partialInstaller(), error);
        return error ? -1 : static_cast<std::int64_t>(size);
    }

    // Keeps the order of logging and leaves out records with other tags, because the tests compare
    // the whole list.
    std::vector<std::string> messagesOf(LoganLogType type) const {
        std::vector<std::string> out;
        for (const LoganRecord& record : log.records) {
            if (record.tag == "[UpdateService]" && record.type == type) out.push_back(record.message);
        }
        return out;
    }

    // The log capture and the fake clock come first, so both are in place while the server and the
    // service are built.
    logan_test::LoganCapture log;
    base::ScopedFakeClock clock;
    UpdateServerStandin server{sharedTestAuthority()};
    quint16 port = server.listen();
    QTemporaryDir temp;
    log_export_test::EnglishTexts texts;
    LoganHttpRecorder httpLog;
    OpenSslAuthenticodeCheck signatures = fixtureSignatureCheck();
    RecordingLauncher launcher;
    // Stays last: its constructor takes the texts, the HTTP log, the signature check and the
    // launcher declared above, and it is destroyed before them.
    UpdateService service;
};

// ---- the cache ----

struct ReuseCase {
    const char* name;
    std::int64_t cachedBytes;
    bool reused;
};

const ReuseCase kReuse[] = {
    {"OneByteOverTheMinimumIsReusedWithoutARequest", 102401, true},
    {"ExactlyTheMinimumIsDownloadedAgain", 102400, false},
};

class InstallerReuse : public UpdateServiceTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(InstallerReuse, DependsOnTheCachedSize) {
    serveFixture("publisher");
    std::filesystem::create_directories(cache().directory);
    // Plain letters and no signed image: reuse goes by the size alone, and the content is examined
    // only at the launch.
    std::ofstream(cache().installer(), std::ios::binary) << std::string(GetParam().cachedBytes, 'x');
    UpdateOutcome outcome;
    std::vector<std::filesystem::path> downloaded;
    EXPECT_TRUE(test::runUntilComplete(startDownload(outcome, downloaded)));

    // The caller gets the same path either way and cannot tell a reuse from a download by it.
    EXPECT_EQ(downloaded, std::vector{cache().installer()});
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(server.requests().empty(), GetParam().reused);
    if (GetParam().reused) {
        // No bytes arrive for a reused file, so its progress is the single step to 1.0.
        EXPECT_EQ(outcome.progress, std::vector{1.0});
        EXPECT_EQ(messagesOf(LoganLogType::code), std::vector{"Reuse cached installer: " + cache().installer().string()});
    } else {
        // The size is that of the served image, so the cached file of 102400 bytes was replaced
        // and not appended to.
        EXPECT_EQ(std::filesystem::file_size(cache().installer()), static_cast<std::uintmax_t>(fixtureBytes("publisher").size()));
        EXPECT_EQ(messagesOf(LoganLogType::code),
                  std::vector{"Downloading: " + url() + " -> " + cache().installer().string()});
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InstallerReuse, ::testing::ValuesIn(kReuse),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, AnErrorPageServedAsSuccessIsRefusedByThePromotion) {
    UpdateServerReply page;
    page.contentType = "text/html";
    // The transfer itself has nothing to object to in these 2048 bytes; only the promotion, which
    // asks for more than 102400, stops the page from becoming the installer.
    page.body = QByteArray(2048, '<');
    server.serve(kInstallerPath, page);
    UpdateOutcome outcome;
    std::vector<std::filesystem::path> downloaded;
    EXPECT_TRUE(test::runUntilComplete(startDownload(outcome, downloaded)));

    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Cannot promote partial installer \"" +
                                                       cache().partialInstaller().string() +
                                                       "\": observed size: 2048; required size is strictly greater "
                                                       "than 102400."});
    EXPECT_TRUE(downloaded.empty());
    EXPECT_FALSE(std::filesystem::exists(cache().partialInstaller()));
    EXPECT_FALSE(std::filesystem::exists(cache().installer()));
}

// ---- transfers ----

TEST_F(UpdateServiceTest, AReplyWithoutContentLengthReportsNoProgressAndCompletes) {
    serveFixture("publisher", false);
    const UpdateOutcome outcome = update();
    // A share needs the total. Without it nothing is reported, not even a closing 1.0, so a
    // progress display must not wait for that value to know that the download is over.
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(launcher.started, std::vector{cache().installer()});
}

TEST_F(UpdateServiceTest, ProgressIsTheReceivedShareOfTheDeclaredLength) {
    serveFixture("publisher");
    const UpdateOutcome outcome = update();
    ASSERT_FALSE(outcome.progress.empty());
    // Equal neighbours pass this check; a step backwards does not.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_GT(outcome.progress.front(), 0.0);
    // Compared exactly: at the end the received and the declared length are the same number, and
    // their quotient is 1.
    EXPECT_EQ(outcome.progress.back(), 1.0);
    EXPECT_EQ(outcome.successes, 1);
}

struct FailedTransferCase {
    const char* name;
    // Called before the download starts, so it can choose the certificate as well as the reply.
    std::function<void(UpdateServerStandin&)> script;
    bool stalls;  // the test lets the stall limit pass once the first bytes are in
    const char* inSummary;
};

// The good image as it would be served without trouble. Each case changes one thing about the
// reply or the certificate, so its failure can be traced to that.
UpdateServerReply installerReply() {
    UpdateServerReply reply;
    reply.contentType = "application/octet-stream";
    reply.body = fixtureBytes("publisher");
    return reply;
}

const FailedTransferCase kFailedTransfers[] = {
    {"ClosedAtHalfItsContentLength",
     [](UpdateServerStandin& server) {
         UpdateServerReply reply = installerReply();
         // Must come before the body is halved. In the other order the declared length would match
         // what is sent, and the transfer would not break off.
         reply.declaredLength = reply.body.size();
         reply.body.truncate(reply.body.size() / 2);
         server.serve(kInstallerPath, reply);
     },
     false, "errorType=HttpError"},
    {"CertificateForAnotherHost",
     [](UpdateServerStandin& server) {
         server.presentCertificateFor({QStringLiteral("other.lumvale.invalid")});
         server.serve(kInstallerPath, installerReply());
     },
     false, "errorType=HttpError"},
    {"StalledPastTheLimit",
     [](UpdateServerStandin& server) {
         UpdateServerReply reply = installerReply();
         // Sends 1000 bytes and then holds the rest. The test waits for exactly this size on disk,
         // so the two numbers belong together.
         reply.holdAfter = 1000;
         server.serve(kInstallerPath, reply);
     },
     true, "errorType=InstallerDownloadStalled"},
    {"TenGibibytesDeclared",
     [](UpdateServerStandin& server) {
         UpdateServerReply reply = installerReply();
         // 10737418240 bytes, five times the limit of 2147483648. The 64-bit first factor makes
         // the whole product 64-bit; in int it would overflow.
         reply.declaredLength = std::int64_t{10} * 1024 * 1024 * 1024;
         server.serve(kInstallerPath, reply);
     },
     false, "errorType=HttpError"},
};

class FailedTransfer : public UpdateServiceTest, public ::testing::WithParamInterface<FailedTransferCase> {};

TEST_P(FailedTransfer, FailsTheDownloadAndLeavesNoFile) {
    GetParam().script(server);
    UpdateOutcome outcome;
    std::vector<std::filesystem::path> downloaded;
    const base::Future<void> done = startDownload(outcome, downloaded);
    if (GetParam().stalls) {
        // The clock moves only after the held bytes are on disk, so that the limit runs out during
        // the stalled transfer and not while the connection is being made.
        ASSERT_TRUE(test::runUntil([&] { return partialSize() == 1000; }));
        clock->advance(InstallerDownloadLimits::kStallLimit);
    }
    EXPECT_TRUE(test::runUntilComplete(done));

    // One failure gives one callback and one record; an error passed on at two levels would show
    // up as a second entry.
    ASSERT_EQ(outcome.errors.size(), 1u);
    const std::vector<std::string> errors = messagesOf(LoganLogType::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Download failed. ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(GetParam().inSummary), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("url=" + url()), std::string::npos) << errors[0];
    EXPECT_TRUE(downloaded.empty());
    EXPECT_FALSE(std::filesystem::exists(cache().partialInstaller()));
    EXPECT_FALSE(std::filesystem::exists(cache().installer()));
    // The session must be free again after a failure, or each later download would be refused as
    // already in progress.
    EXPECT_FALSE(service.downloadSession().isBusy());
}

INSTANTIATE_TEST_SUITE_P(Replies, FailedTransfer, ::testing::ValuesIn(kFailedTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, ADeclaredLengthOverTheCapFailsBeforeAByteIsWritten) {
    UpdateServerReply reply = installerReply();
    reply.declaredLength = std::int64_t{10} * 1024 * 1024 * 1024;
    server.serve(kInstallerPath, reply);
    // Keeps the largest partial size seen by the progress callback. The start value of -1 is what
    // partialSize() gives without a file, so even an empty partial file seen there would raise it
    // to 0.
    std::int64_t largestPartial = -1;
    UpdateOutcome outcome;
    const base::Future<void> done = service.downloadInstallerWithProgress(
        url(), [&](double) { largestPartial = std::max(largestPartial, partialSize()); }, {},
        [&](const std::string& text) { outcome.errors.push_back(text); }, kVersion);
    EXPECT_TRUE(test::runUntilComplete(done));
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("larger than the limit of 2147483648 bytes"), std::string::npos) << outcome.errors[0];
    EXPECT_EQ(largestPartial, -1);  // no progress: nothing was written
}

class EndlessTransfer : public UpdateServiceTest {
protected:
    // A cap the test can reach quickly; the product's is far above any installer.
    EndlessTransfer() : UpdateServiceTest(InstallerDownloadLimits{InstallerDownloadLimits::kStallLimit, 4 * 1024 * 1024}) {}
};

TEST_F(EndlessTransfer, AnEndlessBodyFailsAtTheCap) {
    UpdateServerReply reply;
    reply.contentType = "application/octet-stream";
    // Such a body does not end by itself, so the download can finish only by failing at the cap,
    // here 4194304 bytes.
    reply.endless = true;
    server.serve(kInstallerPath, reply);
    UpdateOutcome outcome;
    std::vector<std::filesystem::path> downloaded;
    EXPECT_TRUE(test::runUntilComplete(startDownload(outcome, downloaded)));
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("larger than the limit of"), std::string::npos) << outcome.errors[0];
    EXPECT_FALSE(std::filesystem::exists(cache().partialInstaller()));
    EXPECT_FALSE(std::filesystem::exists(cache().installer()));
}

TEST_F(UpdateServiceTest, CancellingAStalledDownloadRemovesThePartialAndCallsNoError) {
    UpdateServerReply reply = installerReply();
    reply.holdAfter = 1000;
    server.serve(kInstallerPath, reply);
    UpdateOutcome outcome;
    std::vector<std::filesystem::path> downloaded;
    const base::Future<void> done = startDownload(outcome, downloaded);
    // Makes sure that the cancel meets a running transfer with a partial file to remove, and not a
    // download that has yet to begin.
    ASSERT_TRUE(test::runUntil([&] { return partialSize() == 1000; }));
    // This only asks for the end. The file and the session are checked after the future has
    // completed, when the download has unwound.
    service.cancelDownload();
    EXPECT_TRUE(test::runUntilComplete(done));

    EXPECT_TRUE(outcome.errors.empty());
    // The last record is taken because the same type also holds the one that announced the
    // download.
    EXPECT_EQ(messagesOf(LoganLogType::code).back(), "Download cancelled");
    EXPECT_TRUE(messagesOf(LoganLogType::error).empty());
    EXPECT_FALSE(std::filesystem::exists(cache().partialInstaller()));
    EXPECT_FALSE(service.downloadSession().isBusy());
}

TEST_F(UpdateServiceTest, ASecondDownloadIsRefusedWhileTheFirstGoesOn) {
    UpdateServerReply reply = installerReply();
    reply.holdAfter = 1000;
    server.serve(kInstallerPath, reply);
    UpdateOutcome first;
    std::vector<std::filesystem::path> downloaded;
    const base::Future<void> running = startDownload(first, downloaded);
    ASSERT_TRUE(test::runUntil([&] { return partialSize() == 1000; }));

    UpdateOutcome second;
    std::vector<std::filesystem::path> none;
    // The second download completes while the first is still held, so it is turned away at once
    // and does not queue behind it.
    EXPECT_TRUE(test::runUntilComplete(startDownload(second, none)));
    EXPECT_EQ(second.errors, std::vector<std::string>{"desktop_download_in_progress"});
    EXPECT_EQ(messagesOf(LoganLogType::error),
              std::vector<std::string>{"Download rejected: desktop download already in progress"});

    // Lets the held reply go on. The first download must then finish as if the second had not been
    // asked for.
    server.release();
    EXPECT_TRUE(test::runUntilComplete(running));
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(downloaded, std::vector{cache().installer()});
    // The refusal comes before the network: the only request is that of the first download.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UpdateServiceTest, AnEntryWithoutUrlIsReportedWithoutARequest) {
    UpdateOutcome outcome;
    // The empty entry has no URL. The progress callback can be left empty because the update ends
    // before a download would call it.
    const base::Future<void> done = service.handleDesktopUpdate(
        PlatformInfo{}, {}, [&] { ++outcome.successes; }, [&](const std::string& text) { outcome.errors.push_back(text); },
        kVersion);
    EXPECT_TRUE(test::runUntilComplete(done));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Update URL is not available"});
    EXPECT_TRUE(server.requests().empty());
}

// ---- the download folder ----

struct FolderLinkCase {
    const char* name;
    const char* linked;  // below the temporary folder
};

// A link at either level would lead the writes out of the temporary folder, so the parent has to
// be checked as well as the folder itself.
const FolderLinkCase kFolderLinks[] = {
    {"UpdateFolderIsALink", "lumvale/update"},
    {"LumvaleFolderIsALink", "lumvale"},
};

class LinkedDownloadFolder : public UpdateServiceTest, public ::testing::WithParamInterface<FolderLinkCase> {};

TEST_P(LinkedDownloadFolder, IsRefusedAndNothingIsWrittenThrough) {
    serveFixture("publisher");
    const std::filesystem::path elsewhere = temporaryRoot() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path link = temporaryRoot() / GetParam().linked;
    // For lumvale/update this creates a real lumvale folder to put the link in; for lumvale the
    // parent is the temporary folder, which already exists.
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(elsewhere, link);

    const UpdateOutcome outcome = update();
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("is a link"), std::string::npos) << outcome.errors[0];
    // The folder is examined before the first request, so a refused one costs no transfer.
    EXPECT_TRUE(server.requests().empty());
    // Not even a subfolder may appear behind the link, which creating the missing levels before
    // the check would leave there.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(Levels, LinkedDownloadFolder, ::testing::ValuesIn(kFolderLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, AFolderOfAnotherUserIsRefused) {
    serveFixture("publisher");
    const std::filesystem::path planted = temporaryRoot() / "lumvale";
    std::filesystem::create_directories(planted / "update");
    // Only the outer folder changes its owner, so the refusal shows that the parent is checked and
    // not just the folder that receives the file. Giving a folder away needs privileges, so an
    // ordinary run skips the test instead of failing it.
    if (::chown(planted.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only a privileged test run may give it away";

    const UpdateOutcome outcome = update();
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("belongs to another user"), std::string::npos) << outcome.errors[0];
    EXPECT_TRUE(server.requests().empty());
}

// ---- verification of what was downloaded ----

struct VerificationCase {
    const char* name;
    const char* fixture;
    bool pinned;  // the manifest names the SHA-256 of the good installer
    bool starts;
    // A fragment of the log record, not of the text for the user. It stays empty for the cases
    // that start, where it is not read.
    const char* refusal;
};

// The last case serves an image that is refused for its publisher when there is no pin. With the
// pin the reason is the differing digest, so the pin is compared first.
const VerificationCase kVerification[] = {
    {"SignedByThePublisherStarts", "publisher", false, true, ""},
    {"SignedByThePublisherWithItsPinStarts", "publisher", true, true, ""},
    {"Unsigned", "unsigned", false, false, "The installer is not signed"},
    {"ChangedAfterSigning", "tampered", false, false, "The image digest differs"},
    {"AnotherPublisher", "other_publisher", false, false, "is not the publisher"},
    {"ThePublisherHoldings", "publisher_holdings", false, false, "is not the publisher"},
    {"ThePublisherInOtherCapitals", "publisher_capitals", false, false, "is not the publisher"},
    {"AnUntrustedRoot", "untrusted_ca", false, false, "chain is not trusted"},
    {"SignedButNotThePinnedBytes", "publisher_holdings", true, false, "differs from the manifest's"},
};

class InstallerVerification : public UpdateServiceTest, public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(InstallerVerification, StartsOnlyAGoodInstaller) {
    const VerificationCase& c = GetParam();
    serveFixture(c.fixture);
    // The pin is the digest of the publisher image whichever fixture is served, so a pinned case
    // with other bytes has to be refused.
    const UpdateOutcome outcome = update(c.pinned ? std::optional(sha256Of(fixtureBytes("publisher"))) : std::nullopt);

    if (c.starts) {
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_EQ(launcher.started, std::vector{cache().installer()});
        // The digest of the held bytes ties the start to the image that was served, which the path
        // alone would not do.
        EXPECT_EQ(launcher.startedSha256, std::vector{sha256Of(fixtureBytes(c.fixture))});
        EXPECT_TRUE(std::filesystem::exists(cache().installer()));  // kept for reuse
        return;
    }
    EXPECT_EQ(outcome.successes, 0);
    // The user gets this general text for each refusal; the reason is found only in the log.
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Installation failed"});
    EXPECT_TRUE(launcher.started.empty());
    // A refused installer must go: it was large enough to be promoted, so the next download would
    // reuse it without a request and fail again.
    EXPECT_FALSE(std::filesystem::exists(cache().installer()));
    const std::vector<std::string> errors = messagesOf(LoganLogType::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Installer verification failed. ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.refusal), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InstallerVerification, ::testing::ValuesIn(kVerification),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, ANameReplacedAfterTheCheckStillStartsTheCheckedBytes) {
    serveFixture("publisher");
    // Runs inside the launcher's start, when the checks have passed. The old file is removed first
    // because copy_file does not overwrite by default, and because a new file under the name
    // leaves the held one unchanged.
    launcher.beforeStart = [](const HeldInstaller& installer) {
        std::filesystem::remove(installer.path());
        std::filesystem::copy_file(installerFixture("unsigned"), installer.path());
    };
    const UpdateOutcome outcome = update();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(launcher.startedSha256, std::vector{sha256Of(fixtureBytes("publisher"))});
}

TEST_F(UpdateServiceTest, ALinkAtTheInstallersNameIsRefusedNeverFollowed) {
    const std::filesystem::path target = temporaryRoot() / "good.exe";
    // The link leads to an image that would pass the checks, so the refusal can come only from the
    // link.
    std::filesystem::copy_file(installerFixture("publisher"), target);
    std::filesystem::create_directories(cache().directory);
    std::filesystem::create_symlink(target, cache().installer());

    EXPECT_FALSE(resultOf(service.launchDesktopInstaller(cache().installer())));
    EXPECT_TRUE(launcher.started.empty());
    // symlink_status looks at the link itself and not at its target: the link must be gone, while
    // the next line asks that the file behind it was spared.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(cache().installer())));
    EXPECT_TRUE(std::filesystem::exists(target));
    const std::vector<std::string> errors = messagesOf(LoganLogType::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("is a link"), std::string::npos) << errors[0];
}

TEST_F(UpdateServiceTest, AStartThatFailsIsLoggedWithThePathAndReportedAsAnInstallFailure) {
    serveFixture("publisher");
    // The throw leaves start before anything is recorded, as with a launcher that cannot start the
    // program.
    launcher.beforeStart = [](const HeldInstaller&) { throw std::runtime_error("no start"); };
    const UpdateOutcome outcome = update();
    // The same text as for a failed verification; only the beginning of the log record tells the
    // two apart.
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"Installation failed"});
    const std::vector<std::string> errors = messagesOf(LoganLogType::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Launch installer failed. errorType=runtime_error", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("filePath=" + cache().installer().string() + " platform=windows"), std::string::npos)
        << errors[0];
}

TEST_F(UpdateServiceTest, AMissingInstallerIsNotStartedAndNotLogged) {
    EXPECT_FALSE(resultOf(service.launchDesktopInstaller(cache().installer())));
    EXPECT_TRUE(launcher.started.empty());
    // Looks at the whole log and not only at the service's tag: a file that is not there counts as
    // an ordinary answer of false, not as an error.
    EXPECT_TRUE(log.records.empty());
}

}  // namespace
