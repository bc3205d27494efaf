// The release selection against the update host's stand-in: which entry of a
// manifest is offered for a running build, and when the check fails instead.
#include "app/update/update_manager.h"

#include "tests/app/update/update_server_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace lumvale;
using namespace update_test;

namespace {

using Outcome = UpdateSelection::Outcome;

// Serves one manifest per case and checks which history entry the update manager picks for a
// running build. selectUpdate tells an offer, nothing newer and a failure apart, while
// getAvailableUpdate and checkUpdateStatus give no entry for the last two and log an error in
// reading the manifest. The table drives one parameterised test through all three calls. A second
// fixture covers a manifest that cannot be fetched, where the record comes from the fetch and not
// from the manager.
struct SelectionCase {
    const char* name;
    const char* manifest;
    // None, an empty text and a text that is not an integer such as "12b" count as build 0, so
    // build 1 is newer but build 0 is not.
    std::optional<std::string> runningBuild;
    Outcome outcome;
    // Stays null where no entry is offered, and the test chooses its expectations by that.
    const char* offeredVersion = nullptr;  // the version text of the offered entry
};

// Each entry's version names its place so that the offered one is told apart.
const SelectionCase kSelectionCases[] = {
    {"NewestOfThreeFirstNewer",
     R"({"windows":{"url":"https://u","historyVersion":[{"version":"a","build":"30"},{"version":"b","build":"29"},{"version":"c","build":"28"}]}})",
     "28", Outcome::offered, "a"},
    {"FirstNewerInArrayOrderNotHighest",
     R"({"windows":{"url":"https://u","historyVersion":[{"version":"a","build":"28"},{"version":"b","build":"30"}]}})",
     "27", Outcome::offered, "a"},
    {"EntryWithoutBuildSkipped",
     R"({"windows":{"historyVersion":[{"version":"a"},{"version":"b","build":null},{"version":"c","build":"29"}]}})",
     "28", Outcome::offered, "c"},
    {"EqualBuildNotNewer", R"({"windows":{"historyVersion":[{"version":"a","build":"28"}]}})", "28",
     Outcome::nothingNewer},
    {"LetterBeforeNewerFails",
     R"({"windows":{"historyVersion":[{"version":"a","build":"2a"},{"version":"b","build":"30"}]}})", "28",
     Outcome::failed},
    {"LetterAfterSelectedIgnored",
     R"({"windows":{"historyVersion":[{"version":"a","build":"30"},{"version":"b","build":"2a"}]}})", "28",
     Outcome::offered, "a"},
    {"BuildAsNumberFails", R"({"windows":{"historyVersion":[{"version":"a","build":30}]}})", "28", Outcome::failed},
    {"BuildAsNumberAfterSelectedFails",
     R"({"windows":{"historyVersion":[{"version":"a","build":"30"},{"version":"b","build":31}]}})", "28",
     Outcome::failed},
    {"ForceUpdateAsTextFails",
     R"({"windows":{"historyVersion":[{"version":"a","build":"30","force_update":"true"}]}})", "28", Outcome::failed},
    {"UrlAsNumberFails", R"({"windows":{"url":7,"historyVersion":[{"version":"a","build":"30"}]}})", "28",
     Outcome::failed},
    {"EntryNotAnObjectFails", R"({"windows":{"historyVersion":["30"]}})", "28", Outcome::failed},
    {"EmptyRunningBuildCountsZero", R"({"windows":{"historyVersion":[{"version":"a","build":"1"}]}})", "",
     Outcome::offered, "a"},
    {"NonIntegerRunningBuildCountsZero", R"({"windows":{"historyVersion":[{"version":"a","build":"1"}]}})", "12b",
     Outcome::offered, "a"},
    {"NoRunningBuildCountsZero", R"({"windows":{"historyVersion":[{"version":"a","build":"1"}]}})", std::nullopt,
     Outcome::offered, "a"},
    {"ZeroBuildNotNewerThanZero", R"({"windows":{"historyVersion":[{"version":"a","build":"0"}]}})", "12b",
     Outcome::nothingNewer},
    {"EntryWithoutUrlStillOffered", R"({"windows":{"historyVersion":[{"version":"a","build":"29"}]}})", "28",
     Outcome::offered, "a"},
    {"NoWindowsNothingNewer", R"({"macos":{"historyVersion":[{"version":"a","build":"29"}]}})", "28",
     Outcome::nothingNewer},
    {"NullWindowsNothingNewer", R"({"windows":null})", "28", Outcome::nothingNewer},
    {"EmptyHistoryNothingNewer", R"({"windows":{"url":"https://u","historyVersion":[]}})", "28",
     Outcome::nothingNewer},
    {"MissingHistoryNothingNewer", R"({"windows":{"url":"https://u"}})", "28", Outcome::nothingNewer},
};

// The cases fix two rules. Entries are taken in array order, and the first build above the running
// one wins: with 27 running, 28 is offered although 30 follows. A value of the wrong JSON type
// fails the check wherever it stands, even behind the selected entry, while a text that is not a
// number, such as "2a", fails it only when it is reached before a newer build.
class ReleaseSelection : public UpdateServerFixture, public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ReleaseSelection, OffersTheFirstNewerEntryOrTellsNothingNewerFromFailure) {
    const SelectionCase& c = GetParam();
    serveManifest(c.manifest);
    // The manager was built with this object before the text is set, so it has to ask for the
    // build number when it checks and not when it is constructed.
    runningBuild.text = c.runningBuild;

    const UpdateSelection selection = resultOf(manager.selectUpdate());
    EXPECT_EQ(selection.outcome, c.outcome);
    // An error object goes only with a manifest that arrived but could not be read; a failed fetch
    // gives the outcome without one.
    EXPECT_EQ(selection.readError != nullptr, c.outcome == Outcome::failed);
    const std::optional<HistoryVersion> available = resultOf(manager.getAvailableUpdate());
    const std::optional<HistoryVersion> status = resultOf(manager.checkUpdateStatus());
    if (c.offeredVersion) {
        // Ends the test when either is missing, since the lines below dereference both.
        ASSERT_TRUE(selection.entry && selection.platform);
        EXPECT_EQ(selection.entry->version, c.offeredVersion);
        ASSERT_TRUE(available);
        EXPECT_EQ(available->version, c.offeredVersion);
        // Both public checks must come to the same entry, not merely to the same version text.
        EXPECT_EQ(status, available);
        // The platform comes whole, with the one installer URL (or none).
        EXPECT_EQ(*selection.platform, PlatformInfo::fromJson(base::Json::parse(c.manifest)["windows"]));
    } else {
        EXPECT_FALSE(selection.entry);
        EXPECT_FALSE(available);
        EXPECT_FALSE(status);
    }
    // Each of the two public checks logs its own failure; nothing else is logged as one.
    const std::vector<LoganRecord> failures = recordsTagged("[UpdateManager]");
    // Three checks ran but a failure leaves two records: selectUpdate hands its error to the
    // caller and logs nothing under this tag.
    EXPECT_EQ(failures.size(), c.outcome == Outcome::failed ? 2u : 0u);
    for (const LoganRecord& record : failures) {
        EXPECT_EQ(record.type, LoganLogType::error);
        EXPECT_EQ(record.message.rfind("Check update status failed. errorType=", 0), 0u) << record.message;
    }
    // selectUpdate, getAvailableUpdate and checkUpdateStatus make one request each, so a manifest
    // changed on the host is seen by the next check.
    EXPECT_EQ(server.requests().size(), 3u) << "every check fetches the manifest again";
}

INSTANTIATE_TEST_SUITE_P(Manifests, ReleaseSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class UnreachableManifest : public UpdateServerFixture, public ::testing::Test {};

// A manifest that cannot be fetched is a failed check too, logged by the fetch
// alone, so that a user without a network is not told the client is up to date.
TEST_F(UnreachableManifest, FailsTheCheckRatherThanFindingNothingNewer) {
    UpdateServerReply missing;
    missing.status = 404;
    server.serve(kReleaseManifestPath, missing);
    runningBuild.text = "28";

    const UpdateSelection selection = resultOf(manager.selectUpdate());
    EXPECT_EQ(selection.outcome, Outcome::failed);
    // Nothing was read, so there is no read error; a caller must go by the outcome and not by this
    // pointer to recognise a failed check.
    EXPECT_FALSE(selection.readError);
    EXPECT_FALSE(resultOf(manager.getAvailableUpdate()));
    // The manager adds no record of its own, or one failed fetch would appear in the log twice.
    EXPECT_TRUE(recordsTagged("[UpdateManager]").empty());
    // One record for each of the two fetches above.
    EXPECT_EQ(recordsTagged("[UpdateApi]").size(), 2u);
}

}  // namespace
