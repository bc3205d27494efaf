/*
 * Runs clipboard checks from start to end and judges them by the line they log, the collaborators
 * they call and whether the invitation is consumed afterwards. A check that meets no obstacle
 * reads the clipboard, asks the consumption store, asks the user, dispatches the code and then
 * marks the invitation. The dialog and the hub answer through completers, so a test can stop a
 * check between two steps and look at the state there. Log lines come back through a Logan sink
 * that collects them in `lines`.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_coordinator.h"

#include "app/common/clipboard_text_reader.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/stores/settings_store.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

const QString kInvitation = QStringLiteral("Join my network.\n\n#Access Code: ABCD-2345\n");
const std::string kPrefix = "clipboard invitation ";
const std::string kErrorPrefix = "clipboard invitation handling failed errorType=";

// The clipboard as a share's preparation reads it: held open until the test
// answers, so the preparation stays running.
class HeldClipboard final : public ClipboardTextReader {
public:
    // Completing `read` once answers all calls, as they share one completer.
    base::Future<QString> readText() override { return read.future(); }
    base::Completer<QString> read;
};

// The clipboard-check collaborators of the product around a real share guard,
// a real consumption store over a preferences file, and the log as the file
// would get it; the clipboard, the dialog and the hub are played by the test.
class ClipboardCheck : public testing::Test {
protected:
    // The sink keeps only lines with the coordinator's tag, so logging from other code cannot
    // upset the exact comparisons. The settings are loaded here because the consumption store
    // works on them.
    void SetUp() override {
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == "ClipboardAccessCode") lines.push_back(record.message);
        });
        test::await(settings.load());
    }
    void TearDown() override {
        // Work a test left waiting is let finish, so no suspended check or prepare outlives it.
        if (!shareTimeClipboard.read.isCompleted()) shareTimeClipboard.read.complete(QString());
        // Tests may have answered already, and a completer takes one answer, hence the checks.
        // False ends a waiting dialog as a cancellation.
        if (!confirmAnswer.isCompleted()) confirmAnswer.complete(false);
        if (!dispatchAnswer.isCompleted()) dispatchAnswer.complete();
        // Must come before the sink is restored, so that what this work still logs goes to the
        // test's sink.
        for (const auto& work : outstanding) test::runUntilComplete(work);
        Logan::setSink(std::move(_previousSink));
    }

    // Counts the attempt before failing, so a failed read is counted too.
    base::Future<QString> read() {
        ++reads;
        if (readFails) return base::Future<QString>::error(std::make_exception_ptr(std::runtime_error("busy")));
        return base::Future<QString>::value(clipboardText);
    }
    // Dialogs share one completer: once it is answered, later calls get the same answer at once. A
    // test that wants a new dialog to wait must replace `confirmAnswer`.
    base::Future<bool> confirm() {
        ++confirmations;
        return confirmAnswer.future();
    }
    // Records the code before the hub answers, so a test can see it while the dispatch is still
    // open.
    base::Future<void> dispatch(QString code) {
        dispatched.push_back(code);
        return dispatchAnswer.future();
    }
    // Asks the real store by the fingerprint of `kInvitation`; the dereference relies on that text
    // parsing as an invitation.
    bool consumed() { return test::await(store.isConsumed(ClipboardAccessCodeInvitation::tryParse(kInvitation)->fingerprint())); }

    // Runs a check to its end and gives what it wrote to the log.
    std::vector<std::string> runCheck(const QString& route) {
        const auto done = coordinator.check(route);
        EXPECT_TRUE(test::runUntilComplete(done));
        // Waits for a line as well as for the check's end, so one delivered late is not missed.
        // `lines` must be empty beforehand: otherwise this wait ends at once and the older lines
        // are returned too.
        test::runUntil([&] { return !lines.empty(); });
        return lines;
    }

    // Members below are built from those above: settings on the folder, the store on the settings,
    // the guard on its clipboard and clock, and the coordinator on the store and the guard. Keep
    // this order when adding members.
    QTemporaryDir dir;
    SettingsStore settings{std::make_shared<PreferencesBackend>(
                               std::make_shared<PreferencesFile>(dir.filePath(QStringLiteral("preferences.json")))),
                           "production"};
    AppStorageClipboardAccessCodeConsumptionStore store{settings};
    base::FakeClock clock;
    HeldClipboard shareTimeClipboard;
    ClipboardAccessCodeShareGuard guard{shareTimeClipboard, clock};
    QString clipboardText = kInvitation;
    bool readFails = false;
    int reads = 0;
    int confirmations = 0;
    base::Completer<bool> confirmAnswer;
    base::Completer<void> dispatchAnswer;
    std::vector<QString> dispatched;
    std::vector<std::string> lines;
    // Futures a test starts but does not wait for; TearDown runs them to their end.
    std::vector<base::Future<void>> outstanding;
    ClipboardAccessCodeCoordinator coordinator{ClipboardAccessCodeCallbacks{
        .read = [this] { return read(); },
        .confirm = [this] { return confirm(); },
        .log = logClipboardAccessCodeEvent,
        .error = logClipboardAccessCodeError,
        .store = store,
        .dispatch = [this](QString code) { return dispatch(std::move(code)); },
        .guard = guard}};

private:
    Logan::Sink _previousSink;
};

// One clipboard state and the event it must log. `reads` is the expected number of clipboard
// reads, and `name` becomes part of the test's name, so it may hold only letters and digits.
struct IgnoredRow {
    const char* name;
    QString route;
    QString clipboard;
    bool consumedBefore;
    std::string event;
    int reads;
};

class ClipboardCheckIgnores : public ClipboardCheck, public testing::WithParamInterface<IgnoredRow> {};

TEST_P(ClipboardCheckIgnores, WithItsReason) {
    clipboardText = GetParam().clipboard;
    if (GetParam().consumedBefore) {
        test::await(store.markConsumed(ClipboardAccessCodeInvitation::tryParse(kInvitation)->fingerprint()));
    }
    EXPECT_EQ(runCheck(GetParam().route), std::vector<std::string>{kPrefix + GetParam().event});
    EXPECT_EQ(reads, GetParam().reads);
    // None of these cases may get as far as the dialog.
    EXPECT_EQ(confirmations, 0);
}

// The two route rows expect 0 reads: an unready route ends the check before the clipboard is
// touched. The others expect 1, as their reason is only known from the text. Blank shows that
// whitespace alone counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ClipboardCheckIgnores,
    testing::Values(
        IgnoredRow{"Splash", QStringLiteral("/splashPage"), kInvitation, false, "event=ignored reason=routeNotReady", 0},
        IgnoredRow{"NoRoute", QString(), kInvitation, false, "event=ignored reason=routeNotReady", 0},
        IgnoredRow{"Blank", QStringLiteral("/homePage"), QStringLiteral(" \n\t "), false,
                   "event=ignored reason=clipboardEmpty", 1},
        IgnoredRow{"NoInvitation", QStringLiteral("/homePage"), QStringLiteral("see you at 8"), false,
                   "event=ignored reason=templateMismatch", 1},
        IgnoredRow{"Consumed", QStringLiteral("/homePage"), kInvitation, true, "event=ignored reason=alreadyConsumed",
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardCheck, AnOutgoingShareIgnoresEvenAnEmptyClipboard) {
    // With no share running this would log clipboardEmpty, so the expected reason shows that the
    // guard takes precedence over the clipboard's content.
    clipboardText = QString();
    outstanding.push_back(guard.prepare(kInvitation, 30min));  // runs until its clipboard read is answered
    EXPECT_EQ(runCheck(QStringLiteral("/homePage")), std::vector<std::string>{kPrefix + "event=ignored reason=outgoingShare"});
}

TEST_F(ClipboardCheck, AnAcceptedInvitationIsMarkedOnlyAfterTheHubTookIt) {
    // Both answers are still open, so the check pauses first at the dialog and then at the hub.
    const auto done = coordinator.check(QStringLiteral("/devicePage"));
    ASSERT_TRUE(test::runUntil([&] { return confirmations == 1; }));
    confirmAnswer.complete(true);
    ASSERT_TRUE(test::runUntil([&] { return dispatched.size() == 1; }));
    // The text holds `ABCD-2345`; the code is dispatched without its hyphen.
    EXPECT_EQ(dispatched.front(), QStringLiteral("ABCD2345"));
    // The hub has the code but has not answered. Marking at this point would lose the invitation
    // if the dispatch then failed.
    EXPECT_FALSE(consumed());
    dispatchAnswer.complete();
    ASSERT_TRUE(test::runUntilComplete(done));
    EXPECT_TRUE(consumed());
    ASSERT_TRUE(test::runUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines, std::vector<std::string>{kPrefix + "event=dispatched"});
    // runCheck returns everything in `lines`, so the first check's line has to go.
    lines.clear();
    EXPECT_EQ(runCheck(QStringLiteral("/homePage")), std::vector<std::string>{kPrefix + "event=ignored reason=alreadyConsumed"});
}

TEST_F(ClipboardCheck, CancellingLeavesTheInvitationToBeOfferedAgain) {
    // Answered in advance, so the dialogs of both checks below are cancelled without a pause.
    confirmAnswer.complete(false);
    EXPECT_EQ(runCheck(QStringLiteral("/homePage")),
              std::vector<std::string>{kPrefix + "event=ignored reason=shareConfirmationCancelled"});
    EXPECT_FALSE(consumed());
    EXPECT_TRUE(dispatched.empty());
    lines.clear();
    runCheck(QStringLiteral("/homePage"));
    // A second dialog shows that the cancelled invitation was offered again.
    EXPECT_EQ(confirmations, 2);
}

TEST_F(ClipboardCheck, FailuresAreLoggedByTypeAndLeaveTheInvitationUnconsumed) {
    // With both answers set beforehand, the check runs straight through the dialog and fails at
    // the hub.
    confirmAnswer.complete(true);
    dispatchAnswer.completeError(std::runtime_error("Clipboard invitation Hub did not accept the code"));
    auto written = runCheck(QStringLiteral("/homePage"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.front().starts_with(kErrorPrefix)) << written.front();
    // Something must follow the prefix, but the text of the type is left open.
    EXPECT_GT(written.front().size(), kErrorPrefix.size());
    EXPECT_FALSE(consumed());

    lines.clear();
    // The second failure comes from the clipboard read, so it happens before there is any text to
    // parse.
    readFails = true;
    written = runCheck(QStringLiteral("/homePage"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.front().starts_with(kErrorPrefix)) << written.front();
}

TEST_F(ClipboardCheck, TwoOccasionsShareOneReadAndOneDialog) {
    const auto first = coordinator.check(QStringLiteral("/homePage"));
    // On its own this route would be ignored as routeNotReady, so a separate check would end
    // without sharing the first one's dialog.
    const auto second = coordinator.check(QStringLiteral("/splashPage"));  // joins: its route is not used
    ASSERT_TRUE(test::runUntil([&] { return confirmations == 1; }));
    confirmAnswer.complete(false);
    ASSERT_TRUE(test::runUntilComplete(first));
    ASSERT_TRUE(test::runUntilComplete(second));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(confirmations, 1);
    // Once it ended, the next occasion runs a check of its own.
    confirmAnswer = {};
    // The new completer keeps this dialog open, so the check goes to `outstanding` for TearDown to
    // finish.
    outstanding.push_back(coordinator.check(QStringLiteral("/homePage")));
    EXPECT_TRUE(test::runUntil([&] { return confirmations == 2; }));
}

// The store's answer is held while this client prepares a share of the same
// text: the check ends without an event and without asking the user.
class HeldStore final : public ClipboardAccessCodeConsumptionStore {
public:
    // `asked` tells the test that the check has reached the store and is now waiting there.
    base::Future<bool> isConsumed(QString) override {
        asked = true;
        return answer.future();
    }
    base::Future<void> markConsumed(QString) override { return base::completed(); }
    base::Completer<bool> answer;
    bool asked = false;
};

TEST_F(ClipboardCheck, AShareDuringTheStoresAnswerEndsTheCheckSilently) {
    // Declared before the coordinator that uses it, so it outlives that coordinator.
    HeldStore held;
    ClipboardAccessCodeCoordinator checking({.read = [this] { return read(); },
                                             .confirm = [this] { return confirm(); },
                                             .log = logClipboardAccessCodeEvent,
                                             .error = logClipboardAccessCodeError,
                                             .store = held,
                                             .dispatch = [this](QString code) { return dispatch(std::move(code)); },
                                             .guard = guard});
    const auto done = checking.check(QStringLiteral("/homePage"));
    ASSERT_TRUE(test::runUntil([&] { return held.asked; }));
    // Started only once the check waits on the store, so the share was not yet running when the
    // check began. The guard must therefore be consulted again after the store's answer.
    outstanding.push_back(guard.prepare(kInvitation, 30min));
    // "Not consumed" would normally lead to the dialog, so only the share can account for there
    // being none.
    held.answer.complete(false);
    ASSERT_TRUE(test::runUntilComplete(done));
    EXPECT_EQ(confirmations, 0);
    // A later check's line comes first: the silent end wrote nothing.
    EXPECT_EQ(runCheck(QStringLiteral("/splashPage")),
              std::vector<std::string>{kPrefix + "event=ignored reason=routeNotReady"});
}

// The second argument says whether the initial check was already done, and the third names the
// splash route. A null or absent route is refused just like the splash route.
TEST(ClipboardInitialRoute, IsCheckedOnceForARealRoute) {
    const QString splash = QStringLiteral("/splashPage");
    EXPECT_TRUE(shouldCheckClipboardForInitialRoute(QStringLiteral("/homePage"), false, splash));
    EXPECT_FALSE(shouldCheckClipboardForInitialRoute(QStringLiteral("/homePage"), true, splash));
    EXPECT_FALSE(shouldCheckClipboardForInitialRoute(splash, false, splash));
    EXPECT_FALSE(shouldCheckClipboardForInitialRoute(QString(), false, splash));
    EXPECT_FALSE(shouldCheckClipboardForInitialRoute(std::nullopt, false, splash));
}

}  // namespace
}  // namespace lumvale
