/*
 * Tests the guard that keeps the app from reacting to invitations it has just shared, and the
 * store that remembers the last invitation already dealt with. A share goes through prepare(),
 * which reads the clipboard and records the shared code with an expiry; shouldIgnore() is then
 * asked about texts. The guard ignores everything while a prepare is open, afterwards only live
 * shared codes and the invitation found on the clipboard at share time. The clipboard and the
 * clock are test doubles, so read results and expiry are under the test's control.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"

#include "app/common/clipboard_text_reader.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/stores/settings_store.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// The wording changes the fingerprint but not the code, which lets a test tell matching by code
// from matching by text.
QString invitation(const QString& code, const QString& wording = QStringLiteral("Join my network.")) {
    return wording + QStringLiteral("\n\n#Access Code: ") + code + QStringLiteral("\n");
}

// Pads the number to four digits, so 7 gives "CODE0007", the eight characters a code needs.
QString code(int n) { return QStringLiteral("CODE%1").arg(n, 4, 10, QLatin1Char('0')); }

// The clipboard as a test sets it: a text, a failing read, or a read held
// open until the test answers it.
class TestClipboard final : public ClipboardTextReader {
public:
    base::Future<QString> readText() override {
        // A failure wins over a held read, and a held read over the text. It arrives through the
        // future and is not thrown from the call.
        if (fails) return base::Future<QString>::error(std::make_exception_ptr(std::runtime_error("clipboard busy")));
        if (held) return held->future();
        return base::Future<QString>::value(text);
    }
    QString text;
    bool fails = false;
    // Holds a copy of the test's completer; completing the test's own one also answers the read,
    // as both share one state.
    std::optional<base::Completer<QString>> held;
};

// A clock whose wall time cannot be read while `broken`, to make recording a
// shared code fail.
class BrokenClock final : public base::Clock {
public:
    WallTime now() const override {
        if (broken) throw std::runtime_error("no time");
        return _time.now();
    }
    MonotonicTime monotonicNow() const override { return _time.monotonicNow(); }
    base::Timer startTimer(base::Duration after, std::function<void()> callback, bool periodic) override {
        return _time.startTimer(after, std::move(callback), periodic);
    }
    void runAfter(base::Duration after, std::function<void()> callback) override {
        _time.runAfter(after, std::move(callback));
    }

    // Starts true, so the first prepare already fails; a test clears it before asking the guard
    // anything else.
    bool broken = true;

private:
    base::FakeClock _time;
};

class ClipboardShareGuard : public testing::Test {
protected:
    // Waits for the prepare to end, so the code is recorded and the guard no longer ignores
    // everything when this returns.
    void share(const QString& text, base::Duration validity = 30min) { test::await(guard.prepare(text, validity)); }

    base::FakeClock clock;
    TestClipboard clipboard;
    ClipboardAccessCodeShareGuard guard{clipboard, clock};
};

TEST_F(ClipboardShareGuard, OverlappingPreparesKeepIgnoringUntilTheLastEnds) {
    base::Completer<QString> firstRead;
    base::Completer<QString> secondRead;
    clipboard.held = firstRead;
    const auto first = guard.prepare(invitation(QStringLiteral("AAAA1111")), 30min);
    // Swapping the completer here relies on the first prepare having already asked for its read.
    // Otherwise both would wait on the second one.
    clipboard.held = secondRead;
    const auto second = guard.prepare(invitation(QStringLiteral("BBBB2222")), 30min);
    for (const QString& text : {QString(), QStringLiteral("hello"), invitation(QStringLiteral("ZZZZ9999"))}) {
        EXPECT_TRUE(guard.shouldIgnore(text)) << text.toStdString();
    }
    firstRead.complete(QString());
    ASSERT_TRUE(test::runUntilComplete(first));
    // One prepare is still open, so even plain text is ignored; a simple flag cleared by the first
    // to end would fail here.
    EXPECT_TRUE(guard.shouldIgnore(QStringLiteral("hello")));
    secondRead.complete(QString());
    ASSERT_TRUE(test::runUntilComplete(second));
    EXPECT_FALSE(guard.shouldIgnore(QStringLiteral("hello")));
}

TEST_F(ClipboardShareGuard, ASharedCodeIsIgnoredInAnyWordingUntilItsExpiry) {
    share(invitation(QStringLiteral("ABCD-2345")), 10min);
    const QString otherWording = invitation(QStringLiteral("abcd2345"), QStringLiteral("Another text."));
    EXPECT_TRUE(guard.shouldIgnore(otherWording));
    EXPECT_FALSE(guard.shouldIgnore(QStringLiteral("not an invitation")));
    EXPECT_FALSE(guard.shouldIgnore(invitation(QStringLiteral("WXYZ-6789"))));
    // The end is exclusive: ignored at 10 minutes less 1 ms, no longer at exactly 10 minutes.
    clock.advance(10min - 1ms);
    EXPECT_TRUE(guard.shouldIgnore(otherWording));
    clock.advance(1ms);
    EXPECT_FALSE(guard.shouldIgnore(otherWording));
}

TEST_F(ClipboardShareGuard, SharingAgainRenewsTheExpiryAndTheOrder) {
    share(invitation(code(0)), 10min);
    // Together with code 0 this makes 32 codes, the most the guard keeps.
    for (int n = 1; n < 32; ++n) share(invitation(code(n)), 60min);
    clock.advance(5min);
    share(invitation(code(0)), 10min);  // now the newest, until 15 min
    share(invitation(code(32)), 60min);  // the 33rd code drops the oldest: code 1, not code 0
    EXPECT_FALSE(guard.shouldIgnore(invitation(code(1))));
    EXPECT_TRUE(guard.shouldIgnore(invitation(code(0))));
    EXPECT_TRUE(guard.shouldIgnore(invitation(code(2))));
    EXPECT_TRUE(guard.shouldIgnore(invitation(code(32))));
    // Now at 15 minutes, code 0's renewed expiry; its first one, at 10 minutes, has passed without
    // effect. Code 2 runs until 60.
    clock.advance(10min);
    EXPECT_FALSE(guard.shouldIgnore(invitation(code(0))));
    EXPECT_TRUE(guard.shouldIgnore(invitation(code(2))));
}

TEST_F(ClipboardShareGuard, TheShareTimeInvitationIsIgnoredUntilTheClipboardChanges) {
    const QString onClipboard = invitation(QStringLiteral("QRST-4567"), QStringLiteral("Someone else's invitation."));
    clipboard.text = onClipboard;
    share(invitation(QStringLiteral("ABCD-2345")));
    EXPECT_TRUE(guard.shouldIgnore(onClipboard));
    // Asked twice, because a match must not use up the remembered invitation.
    EXPECT_TRUE(guard.shouldIgnore(onClipboard));
    // Same code, other wording: another fingerprint, so the clipboard changed.
    EXPECT_FALSE(guard.shouldIgnore(invitation(QStringLiteral("QRST-4567"))));
    // The different text before this made the guard forget the invitation, so its return counts as
    // new. Its code was never shared from here, so nothing else covers it.
    EXPECT_FALSE(guard.shouldIgnore(onClipboard));
}

TEST_F(ClipboardShareGuard, AFailingClipboardReadLeavesNoShareTimeInvitation) {
    const QString onClipboard = invitation(QStringLiteral("QRST-4567"));
    clipboard.text = onClipboard;
    share(invitation(QStringLiteral("ABCD-2345")));
    clipboard.fails = true;
    share(invitation(QStringLiteral("EFGH-2345")));
    // The failed read also clears what the earlier share had remembered, yet the new code is still
    // recorded.
    EXPECT_FALSE(guard.shouldIgnore(onClipboard));
    EXPECT_TRUE(guard.shouldIgnore(invitation(QStringLiteral("EFGH-2345"))));
}

TEST(ClipboardShareGuardFailure, AFailureToRecordReachesTheCallerWithTheCountRestored) {
    BrokenClock clock;
    TestClipboard clipboard;
    ClipboardAccessCodeShareGuard guard(clipboard, clock);
    const auto prepared = guard.prepare(invitation(QStringLiteral("ABCD-2345")), 30min);
    ASSERT_TRUE(test::runUntilComplete(prepared));
    EXPECT_THROW(prepared.result(), std::runtime_error);
    clock.broken = false;
    // With the count left at one, the guard would ignore every text, this one included.
    EXPECT_FALSE(guard.shouldIgnore(QStringLiteral("hello")));
}

TEST(ClipboardConsumptionStore, KeepsTheLastMarkAcrossARestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // Each call builds a new file object, backend and settings store over the same path, so only
    // what was written to disk carries over. Loading is awaited before the first question.
    const auto open = [&] {
        auto settings = std::make_unique<SettingsStore>(
            std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(path)), "production");
        test::await(settings->load());
        return settings;
    };
    {
        auto settings = open();
        AppStorageClipboardAccessCodeConsumptionStore store(*settings);
        EXPECT_FALSE(test::await(store.isConsumed(QStringLiteral("aa"))));
        test::await(store.markConsumed(QStringLiteral("aa")));
        test::await(store.markConsumed(QStringLiteral("bb")));
        // A second store on the same settings sees the mark, so it lives in the settings and not
        // in the store object.
        AppStorageClipboardAccessCodeConsumptionStore another(*settings);
        EXPECT_TRUE(test::await(another.isConsumed(QStringLiteral("bb"))));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The key is part of the saved format: under another name, marks in existing files would not
    // be found.
    EXPECT_TRUE(file.readAll().contains("\"lumvale.v1.settings.clipboard_invitation_fingerprint\""));
    auto settings = open();
    AppStorageClipboardAccessCodeConsumptionStore store(*settings);
    EXPECT_TRUE(test::await(store.isConsumed(QStringLiteral("bb"))));
    // Only one fingerprint is kept, so marking "bb" replaced "aa".
    EXPECT_FALSE(test::await(store.isConsumed(QStringLiteral("aa"))));
}

}  // namespace
}  // namespace lumvale
