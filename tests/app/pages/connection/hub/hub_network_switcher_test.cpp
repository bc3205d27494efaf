// The My Networks sheet's state with scripted hub callbacks: which rows it shows and how
// each reacts, the list load (its entrance wait, sequence, cancel and failures), the busy
// row of a switch, rename or delete, when a delete closes the sheet, and the reveal jump.
#include "app/pages/connection/hub/widgets/hub_network_switcher.h"
#include "base/async/combinators.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace lumvale {
namespace {

using Networks = HubNetworkSwitcher::Networks;
using Reply = BaseResponse<Networks>;

// Fields other than id and name stay at their defaults. An absent id (nullopt) and a blank one are
// different inputs here, and the tests use both.
NetworkConnectInfoM network(std::optional<std::string> id, std::optional<std::string> name = std::nullopt) {
    NetworkConnectInfoM info;
    info.networkId = std::move(id);
    info.networkName = std::move(name);
    return info;
}

// Sets both a 200 response and the data, and leaves the reply's own code and message at their
// defaults.
Reply success(Networks networks) {
    Reply reply;
    reply.response = HttpResponse{};
    reply.response->statusCode = 200;
    reply.data = std::move(networks);
    return reply;
}

// The counterpart of success(): it carries a code and message but neither response nor data. The
// message goes through untouched, blanks included, because the load failure cases depend on the
// sheet doing the trimming.
Reply failure(std::string message) {
    Reply reply;
    reply.code = 500;
    reply.msg = std::move(message);
    return reply;
}

// Stands in for the navigator: it counts what the sheet asks for and gives the answers a test has
// set. It destroys nothing on close, so a test can still read the sheet's state afterwards.
class RecordingHost : public HubNetworkSwitcherHost {
public:
    // Counts the request even when it is refused, so closes tells how often the sheet asked, not
    // how often it went away.
    bool close(const QObject&) override {
        ++closes;
        return canClose;
    }
    bool isCurrentDialogRoute(const QObject&) const override { return isCurrent; }
    // Answers at once with whatever renameAnswer holds at that moment, so a test must set it
    // before calling rename(). The initial name is recorded even if there is no answer.
    base::Future<std::optional<QString>> showRenameDialog(QString initialName) override {
        renameInitials.push_back(initialName);
        return base::Future<std::optional<QString>>::value(renameAnswer);
    }
    // Unlike the rename dialog, this one stays open until the test completes deleteAnswer. That
    // gap lets a test change the inputs while the question is still on screen.
    base::Future<bool> showDeleteDialog() override {
        ++deleteAsked;
        return deleteAnswer.future();
    }

    int closes = 0;
    bool canClose = true;
    bool isCurrent = true;
    std::vector<QString> renameInitials;
    // Left at nullopt, the dialog ends without a name.
    std::optional<QString> renameAnswer;
    int deleteAsked = 0;
    base::Completer<bool> deleteAnswer;
};

// Holds the scripted callbacks and the replies they wait on. A test adjusts inputs, opens the
// sheet, triggers an action, and then completes the matching reply to let the sheet's coroutine go
// on.
class HubNetworkSwitcherTest : public testing::Test {
protected:
    HubNetworkSwitcherTest() {
        // The default scene has net-A both active and selected, with net-B and net-C as the
        // others. Tests address rows by these positions, 0 to 2.
        inputs.networks = {network("net-A", "Lab A"), network("net-B", "Lab B"), network("net-C", "Lab C")};
        inputs.activeNetworkId = "net-A";
        inputs.selectedNetworkId = "net-A";
        inputs.onSwitchNetwork = [this](std::string id) {
            switched.push_back(id);
            return switchReply.future();
        };
        inputs.onEnterAccessCode = [] { return base::completed(); };
        // Each load gets a token and a completer of its own at the same index, so tokens[1] and
        // loads[1] belong to the second load. This lets a test answer overlapping loads in
        // whichever order it likes.
        inputs.loadNetworks = [this](HttpCancelToken token) {
            tokens.push_back(token);
            loads.emplace_back();
            return loads.back().future();
        };
        // Rename and delete wait on the same actionReply, which can be completed once, so a test
        // can carry one of the two through to its end.
        inputs.onRenameNetwork = [this](NetworkConnectInfoM network, std::string name) {
            renamed.emplace_back(network.networkId.value_or(""), name);
            return actionReply.future();
        };
        inputs.onDeleteNetwork = [this](NetworkConnectInfoM network) {
            deleted.push_back(network.networkId.value_or(""));
            return actionReply.future();
        };
    }

    ~HubNetworkSwitcherTest() override {
        // Nothing stays suspended on a reply the test did not give.
        sheet.reset();
        // The sheet is gone before these replies are given, so the leftover coroutines resume
        // against a closed sheet. Replies a test has already completed, or failed with an error,
        // are skipped.
        for (auto& load : loads) {
            if (!load.isCompleted()) load.complete(failure("gone"));
        }
        if (!switchReply.isCompleted()) switchReply.complete(false);
        if (!actionReply.isCompleted()) actionReply.complete(false);
        if (!host.deleteAnswer.isCompleted()) host.deleteAnswer.complete(false);
        test::runUntil([] { return true; });
        QCoreApplication::processEvents();
    }

    // Creates the sheet without starting a load; attach() does that. Changes to inputs belong
    // before this call, and later ones go through setInputs(). The last argument supplies the
    // default error text, which the failure tests expect word for word.
    HubNetworkSwitcherLogic& open() {
        sheet = std::make_unique<HubNetworkSwitcherLogic>(inputs, host, [] { return QStringLiteral("Network error.\nPlease check your network connection."); });
        return *sheet;
    }
    // Opened with no entrance to wait for: the first load runs at once.
    HubNetworkSwitcherLogic& openLoaded(Networks loaded) {
        // The load has to start inside attach(false): the next line takes loads.back(), which is
        // undefined on an empty deque.
        open().attach(false);
        loads.back().complete(success(std::move(loaded)));
        EXPECT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
        return *sheet;
    }
    QVariantMap row(int index) const { return sheet->rows().at(index).toMap(); }
    std::vector<QString> names() const {
        std::vector<QString> out;
        for (const QVariant& row : sheet->rows()) out.push_back(row.toMap().value("name").toString());
        return out;
    }
    // Lets the awaits of the sheet run.
    static void turns() {
        // For checks with no state to wait for, above all that something did not happen. The flag
        // is a local that the coroutine writes through a reference, so this function must stay in
        // runUntil until the flag is set.
        bool turned = false;
        base::spawn(twoTurns(turned));
        test::runUntil([&] { return turned; });
    }
    static base::Future<void> twoTurns(bool& turned) {
        co_await base::completed();
        co_await base::completed();
        turned = true;
    }

    HubNetworkSwitcher inputs;
    RecordingHost host;
    std::unique_ptr<HubNetworkSwitcherLogic> sheet;
    // A deque rather than a vector: adding at the end does not move the completers of earlier
    // loads.
    std::deque<base::Completer<Reply>> loads;
    std::vector<HttpCancelToken> tokens;
    std::vector<std::string> switched;
    base::Completer<bool> switchReply;
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<std::string> deleted;
    base::Completer<bool> actionReply;
};

// ---- What the list shows ----

TEST_F(HubNetworkSwitcherTest, ALoadedListShowsEachTrimmedIdOnceWithoutBlankIds) {
    // Five entries become two rows. " net-A " is trimmed to net-A and keeps its place and the name
    // First; the second net-A is then a duplicate and is dropped, as are the blank and the absent
    // id. net-B has no name, so its id is shown.
    openLoaded({network(" net-A ", "First"), network("net-A", "Twice"), network("   "), network(std::nullopt, "No id"),
                network("net-B")});
    ASSERT_EQ(sheet->networks().size(), 2u);
    EXPECT_EQ(sheet->networks()[0].networkId, "net-A");
    EXPECT_EQ(sheet->networks()[0].networkName, "First");
    EXPECT_EQ(row(0).value("key").toString(), "net-A");
    EXPECT_EQ(names(), (std::vector<QString>{"First", "net-B"}));
    EXPECT_EQ(sheet->listState(), "list");
}

// One row of the display name table. The name becomes part of the test's name, so it must be
// unique in the table and free of spaces and punctuation.
struct NameCase {
    const char* name;
    std::optional<std::string> id;
    std::optional<std::string> networkName;
    QString shown;
};

// Needs neither sheet nor host, since _displayName is called on the class itself.
class HubNetworkSwitcherDisplayName : public testing::TestWithParam<NameCase> {};

TEST_P(HubNetworkSwitcherDisplayName, FallsBackFromNameToIdToTheDefault) {
    EXPECT_EQ(HubNetworkSwitcherLogic::_displayName(network(GetParam().id, GetParam().networkName)), GetParam().shown);
}

// The limit lies between 12 and 13 characters: a 13-character id becomes its first 6, an ellipsis
// and its last 4, while 12 stay whole. The padded id is 16 characters long with its blanks, so it
// would be abbreviated if its length were taken before trimming. A blank name counts as no name,
// and a real name wins over the id.
INSTANTIATE_TEST_SUITE_P(
    Table, HubNetworkSwitcherDisplayName,
    testing::Values(NameCase{"NeitherNameNorId", std::nullopt, std::nullopt, "Vex Dongle Network"},
                    NameCase{"BlanksOnly", " ", "  ", "Vex Dongle Network"},
                    NameCase{"ThirteenCharacterIdIsAbbreviated", "ABCDEFGHIJKLM", std::nullopt,
                             QStringLiteral("ABCDEF") + QChar(0x2026) + "JKLM"},
                    NameCase{"TwelveCharacterIdIsWhole", "ABCDEFGHIJKL", std::nullopt, "ABCDEFGHIJKL"},
                    NameCase{"IdIsTrimmedFirst", "  ABCDEFGHIJKL  ", " ", "ABCDEFGHIJKL"},
                    NameCase{"NameIsTrimmed", "ABCDEFGHIJKLM", "  Lab  ", "Lab"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A selected id that differs from the active one is what tells the sheet a switch is under way; no
// switch callback has to run for this scene.
TEST_F(HubNetworkSwitcherTest, DuringASwitchTheTargetIsHighlightedAndNeitherItNorTheActiveRowReacts) {
    inputs.selectedNetworkId = "net-B";
    inputs.canRemoveCurrentNetwork = false;
    openLoaded(inputs.networks);
    // Active net-A: neither highlighted nor tappable; it stays where it is.
    EXPECT_FALSE(row(0).value("isSelected").toBool());
    EXPECT_TRUE(row(0).value("isActive").toBool());
    EXPECT_FALSE(row(0).value("canSelect").toBool());
    EXPECT_FALSE(row(0).value("canDelete").toBool());
    // The target net-B: highlighted, not tappable, no delete.
    EXPECT_TRUE(row(1).value("isSelected").toBool());
    EXPECT_FALSE(row(1).value("canSelect").toBool());
    EXPECT_FALSE(row(1).value("canDelete").toBool());
    // Another one may be switched to and deleted.
    EXPECT_TRUE(row(2).value("canSelect").toBool());
    EXPECT_TRUE(row(2).value("canDelete").toBool());

    // Calls the action directly, past the canSelect flag, to show that the logic itself refuses
    // these rows. The turns give a wrongly accepted switch time to reach the callback before the
    // checks.
    sheet->select(0);
    sheet->select(1);
    turns();
    EXPECT_TRUE(switched.empty());
    EXPECT_EQ(host.closes, 0);
}

TEST_F(HubNetworkSwitcherTest, TheConnectedNetworkOffersNoDeleteUntilTheSessionAllowsIt) {
    openLoaded(inputs.networks);
    EXPECT_FALSE(row(0).value("canDelete").toBool());
    // The permission arrives through new inputs alone: the row changes without a reload.
    HubNetworkSwitcher allowed = inputs;
    allowed.canRemoveCurrentNetwork = true;
    sheet->setInputs(allowed);
    EXPECT_TRUE(row(0).value("canDelete").toBool());
}

// ---- Actions ----

TEST_F(HubNetworkSwitcherTest, ASwitchMarksOneRowBusyClosesTheSheetAndIgnoresOtherActionsMeanwhile) {
    host.canClose = false;  // the sheet stays, so its busy mark shows
    openLoaded(inputs.networks);
    sheet->select(1);
    turns();
    ASSERT_EQ(switched, std::vector<std::string>{"net-B"});
    // The switch reply is still open here, so the sheet asks to close without waiting for the
    // switch to finish.
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(sheet->busyNetworkId(), "net-B");
    EXPECT_TRUE(row(1).value("isBusy").toBool());
    EXPECT_FALSE(row(2).value("canSelect").toBool());
    EXPECT_FALSE(sheet->canRunAction());

    // With net-B busy, a switch, a rename and manage mode are each tried on an otherwise idle
    // sheet. The rename answer is ready beforehand, so nothing but the busy mark holds the rename
    // back.
    sheet->select(2);
    host.renameAnswer = "New";
    sheet->rename(2);
    sheet->toggleManaging();
    turns();
    EXPECT_EQ(switched.size(), 1u);
    EXPECT_TRUE(host.renameInitials.empty());
    EXPECT_FALSE(sheet->isManaging());

    // A switch that reports false still releases the busy mark, which makes the other rows
    // selectable again.
    switchReply.complete(false);
    ASSERT_TRUE(test::runUntil([&] { return !sheet->hasBusyNetwork(); }));
    EXPECT_TRUE(row(2).value("canSelect").toBool());
}

TEST_F(HubNetworkSwitcherTest, RenameReplacesTheRowsNameOnlyWhenTheHubSucceeds) {
    // The id has 13 characters and no name, so the row shows the shortened form. This separates
    // what the dialog is given from what the callback must receive.
    openLoaded({network("ABCDEFGHIJKLM")});
    host.renameAnswer = "Office";
    sheet->rename(0);
    ASSERT_TRUE(test::runUntil([&] { return !renamed.empty(); }));
    // The dialog starts from the display name, abbreviated id included.
    EXPECT_EQ(host.renameInitials, std::vector<QString>{QStringLiteral("ABCDEF") + QChar(0x2026) + "JKLM"});
    // The callback gets the whole id; the abbreviation is for display and must not leak into the
    // request.
    EXPECT_EQ(renamed.front(), std::make_pair(std::string("ABCDEFGHIJKLM"), std::string("Office")));
    EXPECT_TRUE(sheet->hasBusyNetwork());
    actionReply.complete(true);
    ASSERT_TRUE(test::runUntil([&] { return !sheet->hasBusyNetwork(); }));
    EXPECT_EQ(names(), std::vector<QString>{"Office"});
}

TEST_F(HubNetworkSwitcherTest, AFailingCallbackClearsTheBusyMarkKeepsTheRowsAndPassesTheErrorOn) {
    openLoaded(inputs.networks);
    host.renameAnswer = "Office";
    // Calls the coroutine itself and keeps its future, because that future carries the callback's
    // exception. The error has to come out of result() while the sheet returns to an idle state
    // with its old names.
    const base::Future<void> renaming = sheet->_renameNetwork(inputs.networks[2]);
    ASSERT_TRUE(test::runUntil([&] { return sheet->hasBusyNetwork(); }));
    actionReply.completeError(std::runtime_error("rename refused"));
    ASSERT_TRUE(test::runUntilComplete(renaming));
    EXPECT_THROW(renaming.result(), std::runtime_error);
    EXPECT_FALSE(sheet->hasBusyNetwork());
    EXPECT_EQ(names(), (std::vector<QString>{"Lab A", "Lab B", "Lab C"}));
}

// One delete scene: the rows shown, the id to delete, and whether the sheet should ask to close
// afterwards. The id must occur in shown, or the computed index would point past the last row.
struct DeleteCase {
    const char* name;
    const char* id;
    bool isInputCodePage;
    Networks shown;
    bool closes;
};

// Combines the scripted fixture with the parameter interface, so the cases share its inputs, in
// which net-A is the active network.
class HubNetworkSwitcherDelete : public HubNetworkSwitcherTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(HubNetworkSwitcherDelete, ClosesTheSheetForTheNetworkInUseOrTheLastOneOnTheCodePage) {
    inputs.canRemoveCurrentNetwork = true;
    inputs.isInputCodePage = GetParam().isInputCodePage;
    openLoaded(GetParam().shown);
    const auto index = std::find_if(GetParam().shown.begin(), GetParam().shown.end(),
                                    [&](const auto& n) { return n.networkId == GetParam().id; }) -
                       GetParam().shown.begin();
    // The steps must be answered in order: the dialog opens, its yes leads to the delete callback,
    // and the callback's success removes the row and clears the busy mark.
    sheet->remove(static_cast<int>(index));
    ASSERT_TRUE(test::runUntil([&] { return host.deleteAsked == 1; }));
    host.deleteAnswer.complete(true);
    ASSERT_TRUE(test::runUntil([&] { return !deleted.empty(); }));
    actionReply.complete(true);
    ASSERT_TRUE(test::runUntil([&] { return !sheet->hasBusyNetwork(); }));
    // The busy mark may clear before a close is requested, so the sheet gets further turns before
    // the closes are counted.
    turns();
    EXPECT_EQ(sheet->networks().size(), GetParam().shown.size() - 1);
    EXPECT_EQ(host.closes, GetParam().closes ? 1 : 0);
}

// Deleting the active network closes the sheet although net-B remains. For any other network,
// closing takes both conditions: the code page and an emptied list. The last two cases differ in
// the page flag alone, and without it the sheet stays open even with no rows left.
INSTANTIATE_TEST_SUITE_P(
    Table, HubNetworkSwitcherDelete,
    testing::Values(DeleteCase{"TheActiveNetwork", "net-A", false, {network("net-A"), network("net-B")}, true},
                    DeleteCase{"AnotherNetwork", "net-B", false, {network("net-A"), network("net-B")}, false},
                    DeleteCase{"AnotherOnTheCodePage", "net-B", true, {network("net-A"), network("net-B")}, false},
                    DeleteCase{"TheLastOneOnTheCodePage", "net-B", true, {network("net-B")}, true},
                    DeleteCase{"TheLastOneOnTheConnectedPage", "net-B", false, {network("net-B")}, false}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Permission is checked again after the dialog, not just before it. The first check passes, the
// inputs then withdraw the permission while the question is open, and a yes no longer reaches the
// callback.
TEST_F(HubNetworkSwitcherTest, ADeleteThatTheSessionNoLongerAllowsAfterTheDialogDoesNothing) {
    inputs.canRemoveCurrentNetwork = true;
    openLoaded(inputs.networks);
    sheet->remove(0);
    ASSERT_TRUE(test::runUntil([&] { return host.deleteAsked == 1; }));
    HubNetworkSwitcher connected = inputs;
    connected.canRemoveCurrentNetwork = false;
    sheet->setInputs(connected);
    host.deleteAnswer.complete(true);
    turns();
    EXPECT_TRUE(deleted.empty());
    EXPECT_FALSE(sheet->hasBusyNetwork());
}

// ---- The list load ----

TEST_F(HubNetworkSwitcherTest, TheFirstLoadWaitsForTheEntranceAnimation) {
    open().attach(true);
    // Gives a load that started too early the chance to show up before the check that there is
    // none.
    turns();
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(sheet->isLoadingNetworks());
    sheet->entranceCompleted();
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(sheet->isLoadingNetworks());
    // Shown rows stay while they reload, with the strip's spinner.
    EXPECT_EQ(sheet->listState(), "list");
    // A repeated report of the entrance's end must not start a second load.
    sheet->entranceCompleted();
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(HubNetworkSwitcherTest, ClosingDuringALoadCancelsItAndDropsItsResult) {
    // With rows known, the list state would be "list" during a load; clearing them brings out the
    // "loading" state.
    inputs.networks.clear();
    open().attach(false);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(sheet->listState(), "loading");
    // Destroying the sheet cancels the token at once, before a turn of the loop.
    sheet.reset();
    EXPECT_TRUE(tokens[0].isCancelled());
    EXPECT_EQ(tokens[0].reason(), "My Networks closed");
    // The reply arrives after the sheet is destroyed. The coroutine that awaited it must resume
    // without touching the sheet, so reaching the end of the test without a crash is the check.
    loads[0].complete(success({network("net-Z")}));
    turns();
}

// tokens[0] belongs to the load that openLoaded() finished; the two retries are 1 and 2. Starting
// 2 cancels 1, yet reply 1 still arrives as a success, so the sheet must drop it by itself: the
// three old rows stay until reply 2 replaces them with one.
TEST_F(HubNetworkSwitcherTest, ANewerLoadCancelsTheOlderOneWhoseResultIsDropped) {
    openLoaded(inputs.networks);
    sheet->retry();
    sheet->retry();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].reason(), "My Networks list refreshed");
    loads[1].complete(success({network("old")}));
    turns();
    EXPECT_EQ(sheet->networks().size(), 3u);
    loads[2].complete(success({network("new")}));
    ASSERT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
    EXPECT_EQ(names(), std::vector<QString>{"new"});
}

// One failed reply: the message it carries and the text the error panel should show for it.
struct FailureCase {
    const char* name;
    std::string message;
    QString shown;
};

class HubNetworkSwitcherLoadFailure : public HubNetworkSwitcherTest,
                                      public testing::WithParamInterface<FailureCase> {};

// The error covers the rows but does not discard them: three networks are still held. That is why
// retry() can return to the list at once, before its reply is in.
TEST_P(HubNetworkSwitcherLoadFailure, ReplacesShownRowsByTheErrorPanelUntilRetrySucceeds) {
    openLoaded(inputs.networks);
    sheet->retry();
    loads.back().complete(failure(GetParam().message));
    ASSERT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
    EXPECT_EQ(sheet->listState(), "error");
    EXPECT_EQ(sheet->loadError(), GetParam().shown);
    EXPECT_EQ(sheet->networks().size(), 3u);

    sheet->retry();
    EXPECT_EQ(sheet->listState(), "list");
    loads.back().complete(success({network("net-B")}));
    ASSERT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
    EXPECT_EQ(sheet->listState(), "list");
    EXPECT_EQ(sheet->loadError(), "");
}

// A message of blanks is treated like an empty one and gives way to the default text; a real
// message is shown trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, HubNetworkSwitcherLoadFailure,
    testing::Values(FailureCase{"EmptyMessage", "", "Network error.\nPlease check your network connection."},
                    FailureCase{"BlankMessage", "  ", "Network error.\nPlease check your network connection."},
                    FailureCase{"TrimmedMessage", " Server busy ", "Server busy"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The exception's own text, "parse failure", must not reach the user, and the load must still
// count as ended.
TEST_F(HubNetworkSwitcherTest, AnErrorOtherThanAnHttpOneShowsTheDefaultText) {
    open().attach(false);
    loads.back().completeError(std::runtime_error("parse failure"));
    ASSERT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
    EXPECT_EQ(sheet->loadError(), "Network error.\nPlease check your network connection.");
}

// A cancelled load is expected to come from a newer load or a closed sheet, so its end changes
// nothing. The loading mark stays set as well: clearing it here would hide that a newer load is
// still running.
TEST_F(HubNetworkSwitcherTest, ACancelledHttpErrorIsDroppedWithoutATrace) {
    open().attach(false);
    loads.back().completeError(HttpError(HttpErrorKind::cancel, HttpRequestOptions{}));
    turns();
    EXPECT_TRUE(sheet->isLoadingNetworks());
    EXPECT_EQ(sheet->loadError(), "");
}

// The exit address alone differs in the first update, so the rows held by the sheet are kept and
// their address stays unset. The second update also changes the name, which is enough to take over
// the new rows.
TEST_F(HubNetworkSwitcherTest, NewInputsReplaceTheRowsOnlyWhenIdNameOrModelDiffer) {
    openLoaded({network("net-A", "Loaded")});
    HubNetworkSwitcher same = inputs;
    same.networks = {network("net-A", "Loaded")};
    same.networks[0].internetExitIp = "203.0.113.9";
    sheet->setInputs(same);
    EXPECT_FALSE(sheet->networks()[0].internetExitIp.has_value());
    HubNetworkSwitcher renamedElsewhere = same;
    renamedElsewhere.networks[0].networkName = "Renamed";
    sheet->setInputs(renamedElsewhere);
    EXPECT_EQ(names(), std::vector<QString>{"Renamed"});
}

// ---- Reveal ----

TEST_F(HubNetworkSwitcherTest, RevealsTheRequestedRowOnceAndNotWhileLoading) {
    // net-C is already among the initial rows, yet no jump is offered until the load ends, since
    // the reply may change the row's position. revealed(2) then uses the request up, and inputs
    // that still carry the same id do not bring it back.
    inputs.revealNetworkId = "net-C";
    open().attach(false);
    EXPECT_EQ(sheet->pendingRevealRow(), -1);  // a load runs
    loads.back().complete(success(inputs.networks));
    ASSERT_TRUE(test::runUntil([&] { return !sheet->isLoadingNetworks(); }));
    ASSERT_EQ(sheet->pendingRevealRow(), 2);
    sheet->revealed(2);
    EXPECT_EQ(sheet->pendingRevealRow(), -1);
    sheet->setInputs(inputs);
    EXPECT_EQ(sheet->pendingRevealRow(), -1);
}

// The second argument is the furthest the list can scroll. Row 2 gives 2 x 88 = 176; row 5 would
// give 440 and is held at 300. A list shorter than its view has a negative extent, as with -10,
// and the offset is then 0 rather than negative.
TEST(HubNetworkSwitcherReveal, JumpsToRowTimes88ClampedToTheScrollExtent) {
    EXPECT_EQ(HubNetworkSwitcherLogic::revealOffset(0, 300), 0);
    EXPECT_EQ(HubNetworkSwitcherLogic::revealOffset(2, 300), 176);
    EXPECT_EQ(HubNetworkSwitcherLogic::revealOffset(5, 300), 300);
    EXPECT_EQ(HubNetworkSwitcherLogic::revealOffset(3, -10), 0);
}

}  // namespace
}  // namespace lumvale
