/*
 * Follows an access code from its invitation text to the share sheet. The text is built, read back
 * with the parser that also handles clipboard invitations, recorded as consumed under its
 * fingerprint, and then given to the share plugin, while a guard keeps the app from reacting to
 * the code for as long as it is valid. The first tests take the text builder and the share wrapper
 * alone; the others go through the page or the share service. The recorders write into one event
 * list, so a test can check the order of the steps as well as their results.
 */
#include "app/configs/build_settings.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "plugins/share/linux_share_plugin.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace lumvale;

namespace {

using namespace device_detail_test;

// Taken from the build settings, so the expected text holds for whatever address the build was
// given.
std::string download() { return build_settings::kAppDownloadUrl; }

// The code is shown in two groups of four, and the expiry line keeps a space on either side.
TEST(AccessCodeInvitation, TheWholeTextForAKnownValidity) {
    EXPECT_EQ(buildDeviceAccessCodeShareContent("ABCDEFGH", 60, "Office").text,
              "Invite you to join the Office network.\n"
              "\n"
              "#Access Code: ABCD-EFGH\n"
              " (expires in 60 mins) \n"
              "\n"
              "Copy this message or the access code and paste it into the Lumvale App to establish a connection with "
              "one tap.\n"
              "\n"
              "Click the link below to download the Lumvale App\n" +
                  download());
}

// One minute is written in the singular. An unknown validity is allowed and leaves the expiry line
// out, while zero or a negative number is an error.
TEST(AccessCodeInvitation, OneMinuteNoValidityAndABadValidity) {
    EXPECT_NE(buildDeviceAccessCodeShareContent("ABCDEFGH", 1, "Office").text.find("\n (expires in 1 min) \n"),
              std::string::npos);
    const std::string open = buildDeviceAccessCodeShareContent("ABCDEFGH", std::nullopt, "Office").text;
    EXPECT_EQ(open.find("expires"), std::string::npos);
    // Without the expiry line a single blank line follows the code, with no gap where the line
    // would be.
    EXPECT_NE(open.find("#Access Code: ABCD-EFGH\n\nCopy this message"), std::string::npos);
    for (const std::int64_t bad : {0, -5}) {
        EXPECT_THROW(buildDeviceAccessCodeShareContent("ABCDEFGH", bad, "Office"), DeviceAccessCodeShareError) << bad;
    }
}

// A missing plugin fails with the same error type as one that refuses, so callers have one failure
// to handle.
TEST(SafeShare, ABlankTextOpensNothingAndAPlatformFailureIsSharePlatformError) {
    ShareEvents events;
    RecordingSharePlugin plugin(events);
    SafeShareUtil share(&plugin);
    // Text of nothing but white space completes normally and does not reach the plugin.
    EXPECT_NO_THROW(test::await(share.shareText(" \n ", "Subject")));
    EXPECT_TRUE(events.events.empty());
    plugin.refuse = true;
    EXPECT_THROW(test::await(share.shareText("Hello", "Subject")), engine::SharePlatformError);
    EXPECT_THROW(test::await(SafeShareUtil(nullptr).shareText("Hello", "Subject")), engine::SharePlatformError);
}

class DeviceAccessCodeShareTest : public DeviceDetailFixture {
protected:
    // Replaces the fixture's page by one for a named device, because the name goes into the
    // invitation: "join the Office network".
    DeviceAccessCodeShareTest() {
        logic.reset();
        device.mac = kMac;
        device.deviceName = "Office";
        logic = newLogic(device);
    }
    // The two times are independent: `validity` is what the invitation states and how long the
    // guard holds, `secondsLeft` decides whether the code can still be shared. With 0 seconds left
    // it has already run out.
    void showPending(std::optional<std::int64_t> validity, std::int64_t secondsLeft = 600) {
        logic->setPendingAccessCodes({{"ABCDEFGH", "Kid", nowMs() + secondsLeft * 1000, std::nullopt, validity, false, false}});
    }
    // Throws when nothing was shared, so a test cannot pass on an empty text.
    QString sharedText() const { return QString::fromStdString(sharePlugin.texts.at(0)); }
    // The guard passes over the shared code in any wording for exactly `minutes`.
    void expectGuardHolds(int minutes) {
        // Differs from the shared invitation in everything but the code, which shows that the
        // guard goes by the code and not by the whole text.
        const QString otherWording = QStringLiteral("#Code: ABCD-EFGH");
        // For 60 minutes the guard must still hold at 59 and be gone at exactly 60. This moves the
        // shared clock, so it belongs at the end of a test.
        clock.advance(std::chrono::minutes(minutes - 1));
        EXPECT_TRUE(guard.shouldIgnore(otherWording));
        clock.advance(std::chrono::minutes(1));
        EXPECT_FALSE(guard.shouldIgnore(otherWording));
    }

    DeviceModelManual device;
};

TEST_F(DeviceAccessCodeShareTest, TheSheetOpensOnlyAfterTheGuardAndTheConsumptionRecord) {
    showPending(60);
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("ABCDEFGH")));
    ASSERT_EQ(sharePlugin.texts.size(), 1u);
    const auto invitation = ClipboardAccessCodeInvitation::tryParse(sharedText());
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->code(), QStringLiteral("ABCDEFGH"));
    // Comparing the whole list fixes the order. With the sheet first, the invitation could be
    // copied out of it before the code was recorded as consumed.
    EXPECT_EQ(shareEvents.events, (std::vector<std::string>{"clipboard read",
                                                            "consumed " + invitation->fingerprint().toStdString(),
                                                            "share Lumvale network invitation"}));
    EXPECT_TRUE(test::await(consumed.isConsumed(invitation->fingerprint())));
    EXPECT_TRUE(toasts.events.empty());

    expectGuardHolds(60);
}

// The 30 minutes serve the guard alone; the text makes no promise about an expiry.
TEST_F(DeviceAccessCodeShareTest, WithoutAValidityTheGuardHoldsThirtyMinutes) {
    showPending(std::nullopt);
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("ABCDEFGH")));
    EXPECT_EQ(sharedText().indexOf(QStringLiteral("expires")), -1);
    expectGuardHolds(30);
}

// A code that ran out and one the page never had are answered alike, and both stop before the
// clipboard is read.
TEST_F(DeviceAccessCodeShareTest, ACodePastItsCountdownSharesNothing) {
    showPending(60, 0);
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("ABCDEFGH")));
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("UNKNOWNX")));
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:device_accessCodeUnavailable",
                                                       "failure:device_accessCodeUnavailable"}));
    EXPECT_TRUE(shareEvents.events.empty());
}

TEST_F(DeviceAccessCodeShareTest, ADesktopWithoutAShareSheetToastsAndKeepsTheGuard) {
    // Both live in this test's body, while the page that uses them belongs to the fixture and
    // would outlive them.
    LinuxSharePlugin linuxSheet;
    SafeShareUtil linuxShare(&linuxSheet);
    logic = newLogic(device, &linuxShare);
    showPending(60);
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("ABCDEFGH")));
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:device_shareFailed"}));
    // The failed sheet takes nothing back: the guard and the consumption record stay in force.
    EXPECT_TRUE(guard.shouldIgnore(QStringLiteral("#Code: ABCD-EFGH")));
    EXPECT_EQ(shareEvents.events.size(), 2u);  // the clipboard read and the consumption record
    // Ends the page while the plugin and wrapper above still exist.
    logic.reset();
}

TEST_F(DeviceAccessCodeShareTest, AnInvitationThatDoesNotReadBackNeverReachesTheSheet) {
    // A device name that starts a second "#" line makes the text ambiguous.
    device.deviceName = "Office\n#Other: WXYZ-WXYZ";
    logic = newLogic(device);
    showPending(60);
    ASSERT_TRUE(test::runUntilComplete(logic->shareAccessCode("ABCDEFGH")));
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:device_shareFailed"}));
    EXPECT_TRUE(sharePlugin.texts.empty());
    // The list ends after the clipboard read: the text failed to read back, so no consumption was
    // recorded and no sheet opened.
    EXPECT_EQ(shareEvents.events, (std::vector<std::string>{"clipboard read"}));
}

// Calls the service without the page. Building the text throws on a validity of 0, and since that
// comes first there is no event to undo.
TEST_F(DeviceAccessCodeShareTest, AZeroValidityFailsBeforeTheGuardOrTheSheet) {
    DeviceAccessCodeShareService service(DeviceAccessCodeShareDependencies{share, consumed, guard});
    EXPECT_THROW(test::await(service.share("ABCDEFGH", 0, "Office")), DeviceAccessCodeShareError);
    EXPECT_TRUE(shareEvents.events.empty());
}

// Ties the generator to the parser: a code format that the invitation reader did not accept would
// make every share of such a code fail.
TEST_F(DeviceAccessCodeShareTest, EveryGeneratedCodeReadsBackFromItsInvitation) {
    device.deviceName = "Hall";
    logic = newLogic(device);
    for (int i = 0; i < 3; ++i) {
        const base::Future<bool> made = logic->generateAccessCode("Pad", [] { return base::completed(); });
        ASSERT_TRUE(test::runUntilComplete(made));
        ASSERT_TRUE(made.result());
    }
    // Each code is written with its own validity, as the page would share it.
    for (const DeviceAccessCodeModel& code : logic->pendingAccessCodes()) {
        const std::string text = buildDeviceAccessCodeShareContent(code.code, code.defaultExpirationMinutes, "Hall").text;
        const auto invitation = ClipboardAccessCodeInvitation::tryParse(QString::fromStdString(text));
        ASSERT_TRUE(invitation) << text;
        EXPECT_EQ(invitation->code().toStdString(), code.code);
    }
}

}  // namespace
