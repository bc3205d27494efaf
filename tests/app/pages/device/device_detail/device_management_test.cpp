#include "standins/control_plane/device_record_answers.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace lumvale;

namespace {

using namespace device_detail_test;

// One typed name and its two outcomes. Both are cut alike, but a name with nothing left becomes a
// fixed default for a device and the next free numbered name for a client.
struct NameCase {
    const char* name;
    std::string typed;
    std::string device;
    // What a client's name becomes on a page that shows client1 and a pending Client2.
    std::string client;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. A failing case then prints its short name, not the raw members.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

// Appends the whole string each time, so a multi-byte character stays intact; the fill constructor
// of std::string repeats a single char only. A count of zero gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class NameRules : public testing::TestWithParam<NameCase> {
protected:
    base::FakeClock clock;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    // Members are built in declaration order, so this one must stay below the clock, toasts and
    // texts that its initialiser uses.
    DeviceDetailLogic logic{{clock, nullptr, nullptr, toasts, texts, nullptr}, {}, DeviceModelManual{}};
};

TEST_P(NameRules, TrimDropChineseAndCut) {
    // The blanks around client1 and the capitals of CLIENT2 are deliberate: both names must still
    // count as taken, which is why a blank name gives Client3 and not Client1 or Client2.
    logic.setClientList({{"c1", " client1 ", "pc", std::nullopt, "001"}});
    logic.setPendingAccessCodes({{"ABCDEFGH", "CLIENT2", 0, std::nullopt, std::nullopt, false, false}});
    EXPECT_EQ(DeviceDetailLogic::normalizeDeviceName(GetParam().typed), GetParam().device);
    EXPECT_EQ(logic.normalizeClientName(GetParam().typed), GetParam().client);
}

// The 16-character limit shows in the numbers: 20 letters end at P, and 18 rockets leave 16
// although each takes four bytes in UTF-8. In EmojiAtTheCut 15 letters plus the emoji make 16, so
// the emoji stays and xyz goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameRules,
    testing::Values(NameCase{"Blank", "   ", "Vex Dongle", "Client3"},
                    NameCase{"TwentyCharacters", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
                    NameCase{"ThirtyCharacters", std::string(30, 'x'), std::string(16, 'x'), std::string(16, 'x')},
                    NameCase{"OnlyChinese", "\u4e66\u623f", "Vex Dongle", "Client3"},
                    NameCase{"ChineseAroundText", " \u4e66 Office \u623f ", "Office", "Office"},
                    // The cut counts what the name dialogs count: a character outside the
                    // basic plane, or a letter with its accent, is one and is never split.
                    NameCase{"EmojiAtTheCut", "abcdefghijklmno\U0001F600xyz", "abcdefghijklmno\U0001F600",
                             "abcdefghijklmno\U0001F600"},
                    NameCase{"AccentAtTheCut", "abcdefghijklmnoe\u0301xyz", "abcdefghijklmnoe\u0301",
                             "abcdefghijklmnoe\u0301"},
                    NameCase{"EighteenEmoji", repeated("\U0001F680", 18), repeated("\U0001F680", 16),
                             repeated("\U0001F680", 16)}),
    [](const testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

TEST(ClientNames, TheNextFreeNameIgnoresCaseButNotBlanks) {
    base::FakeClock clock;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    DeviceDetailLogic logic{{clock, nullptr, nullptr, toasts, texts, nullptr}, {}, DeviceModelManual{}};
    // "Client 2" has an inner blank and so does not occupy Client2. With client1 taken here and
    // CLIENT3 pending below, the lowest free number is 2, although two higher or lower neighbours
    // are in use.
    logic.setClientList({{"c1", "client1", "pc", std::nullopt, "001"}, {"c2", "Client 2", "pc", std::nullopt, "000"}});
    logic.setPendingAccessCodes({{"ABCDEFGH", "CLIENT3", 0, std::nullopt, std::nullopt, false, false}});
    EXPECT_EQ(logic.nextClientName(), "Client2");
    // A given fallback wins over the next free name when nothing is left of the typed one.
    EXPECT_EQ(logic.normalizeClientName("  ", std::string("Kept")), "Kept");
}

TEST(ClientOrder, ConnectedFirstThenNewestThenById) {
    // Off has the highest time, 20, yet comes last because its status is not the connected one.
    // Among the connected, 9 precedes 5, entries without a time follow those with one, and the ids
    // y and z settle the remaining tie.
    const std::vector<ClientModel> sorted = DeviceDetailLogic::_sortedClientList({
        {"d", "Off", "pc", 20, "000"},
        {"a", "Five", "pc", 5, "001"},
        {"z", "NoTimeZ", "pc", std::nullopt, "001"},
        {"b", "Nine", "pc", 9, "001"},
        {"y", "NoTimeY", "pc", std::nullopt, "001"},
    });
    std::vector<std::string> names;
    for (const ClientModel& client : sorted) names.push_back(client.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Nine", "Five", "NoTimeY", "NoTimeZ", "Off"}));
}

struct MacCase {
    const char* name;
    std::string mac;
    std::string shown;
};

class MacFormatting : public testing::TestWithParam<MacCase> {};

// Text that already holds separators must come back unchanged; splitting it again would put colons
// between the wrong characters. An odd length leaves a single character at the end, as in AB:C.
TEST_P(MacFormatting, ShowsPairsOnceOnly) {
    EXPECT_EQ(DeviceDetailLogic::splitByTwoCharsWithColon(GetParam().mac), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Macs, MacFormatting,
    testing::Values(MacCase{"TwelveDigits", "024C56000001", "02:4C:56:00:00:01"},
                    MacCase{"LowerCaseDigits", "aabbcc001122", "aa:bb:cc:00:11:22"},
                    MacCase{"OddLength", "ABC", "AB:C"},
                    MacCase{"Empty", "", ""},
                    MacCase{"ColonSeparated", "02:4C:56:00:00:01", "02:4C:56:00:00:01"},
                    MacCase{"DashSeparated", "02-4C-56-00-00-01", "02-4C-56-00-00-01"},
                    MacCase{"DotSeparated", "024C.5600.0001", "024C.5600.0001"}),
    [](const testing::TestParamInfo<MacCase>& i) { return std::string(i.param.name); });

TEST(DeviceFormatting, DateTimesAndDurations) {
    EXPECT_EQ(DeviceDetailLogic::formatToStandardDateTime(std::nullopt), "--");
    // Zero is treated as no time at all, not as the start of 1970.
    EXPECT_EQ(DeviceDetailLogic::formatToStandardDateTime(0), "--");

    base::FakeClock clock;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    const DeviceDetailLogic logic{{clock, nullptr, nullptr, toasts, texts, nullptr}, {}, DeviceModelManual{}};
    // The durations are measured against the fake clock, so the start times below are offsets from
    // its current milliseconds.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    // 125 minutes are two full hours and 5 minutes. The next line shows that seconds are dropped,
    // not rounded: 59 minutes 59 seconds stay 59 min.
    EXPECT_EQ(logic.formatConnectedDuration(now - 125 * 60'000), "2 h 5 min");
    EXPECT_EQ(logic.formatConnectedDuration(now - 59 * 60'000 - 59'000), "59 min");
    // A start one minute ahead of the clock is held at zero, while a negative timestamp counts as
    // missing.
    EXPECT_EQ(logic.formatConnectedDuration(now + 60'000), "0 min");
    EXPECT_EQ(logic.formatConnectedDuration(-1), "--");
}

class DeviceManagementTest : public DeviceDetailFixture {
protected:
    // Joins id and name so that one comparison checks which clients remain, what they are called
    // and their order.
    std::vector<std::string> clientNames() const {
        std::vector<std::string> names;
        for (const ClientModel& client : logic->clientList()) names.push_back(client.secondaryId + "/" + client.name);
        return names;
    }
};

TEST_F(DeviceManagementTest, ABlankRenameSendsTheDefaultAndALoadInFlightKeepsIt) {
    loaded();
    delayInfo(1s);
    const base::Future<void> load = logic->refreshPageData();
    // The first info request came from loaded(). Waiting for the second makes sure the load is
    // really in flight before the rename begins.
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    ASSERT_TRUE(test::runUntilComplete(logic->editDeviceName("   ")));
    EXPECT_EQ(bodyOf(standin.requestsTo(kRenamePath).at(0)), (Json{{"newName", "Vex Dongle"}, {"mac", kMac}}));
    EXPECT_EQ(toasts.events.back(), "success:success");
    EXPECT_EQ(logic->deviceInfo()->deviceName, "Vex Dongle");
    EXPECT_EQ(deviceList.mutations, (std::vector<std::string>{std::string(kMac) + " Vex Dongle"}));

    clock.advance(1s);  // the load answers with the old name
    ASSERT_TRUE(test::runUntilComplete(load));
    EXPECT_EQ(logic->deviceInfo()->deviceName, "Vex Dongle");
    // The late reply must not bring the old name back into the stored snapshot either, or the next
    // visit would show it.
    EXPECT_EQ((*stored())["deviceInfo"]["deviceName"], "Vex Dongle");
}

TEST_F(DeviceManagementTest, ARefusedRenameChangesNothing) {
    loaded();
    listOpen = false;
    // A non-zero code is a refusal: its message becomes the toast, the name stays Hall and the
    // list is told nothing.
    standin.script(kRenamePath, ScriptedReply{.code = 7, .msg = "Name taken"});
    ASSERT_TRUE(test::runUntilComplete(logic->editDeviceName("Office")));
    EXPECT_EQ(toasts.events.back(), "failure:Name taken");
    EXPECT_EQ(logic->deviceInfo()->deviceName, "Hall");
    EXPECT_TRUE(deviceList.mutations.empty());
}

TEST_F(DeviceManagementTest, AClientRenameAnsweredFalseKeepsTheName) {
    loaded();
    // The code keeps its default here, so the refusal lies only in the false info. The logic has
    // to look at both.
    standin.script(kClientRenamePath, ScriptedReply{.msg = "Rename refused", .info = false});
    ASSERT_TRUE(test::runUntilComplete(logic->editClientName(logic->clientList()[0], "Work")));
    EXPECT_EQ(toasts.events.back(), "failure:Rename refused");
    EXPECT_EQ(clientNames(), (std::vector<std::string>{"c1/Laptop", "c2/Tablet"}));

    standin.unscript(kClientRenamePath);
    ASSERT_TRUE(test::runUntilComplete(logic->editClientName(logic->clientList()[0], " Work \u4e66")));
    // Index 1, because the refused attempt above was recorded as well. The name is normalised
    // before it is sent, so the request carries Work without blanks or the Chinese character.
    EXPECT_EQ(bodyOf(standin.requestsTo(kClientRenamePath).at(1)),
              (Json{{"secondaryId", "c1"}, {"aliasName", "Work"}, {"primaryDeviceMac", kMac}}));
    EXPECT_EQ(clientNames(), (std::vector<std::string>{"c1/Work", "c2/Tablet"}));
    EXPECT_EQ((*stored())["clientList"][0]["name"], "Work");
}

TEST_F(DeviceManagementTest, ARemovalDropsEveryEntryOfThatIdAndTypeInPlace) {
    loaded();
    logic->setClientList({{"c1", "A", "pc", std::nullopt, "001"},
                          {"c2", "B", "pad", std::nullopt, "001"},
                          {"c1", "C", "pc", std::nullopt, "000"},
                          {"c1", "D", "phone", std::nullopt, "000"}});
    // Index 0 only picks the target. Entries A and C share its id and type and both go, whatever
    // their status; D has the same id but another type and stays, and the rest keep their order.
    ASSERT_TRUE(test::runUntilComplete(logic->deleteClient(0)));
    const RecordedRequest removal = standin.requestsTo(kClientRemovePath).at(0);
    EXPECT_EQ(bodyOf(removal), (Json{{"secondaryId", "c1"}, {"secondaryType", "pc"}}));
    EXPECT_EQ(removal.queryValue("primaryDeviceMac"), kMac);
    EXPECT_EQ(clientNames(), (std::vector<std::string>{"c2/B", "c1/D"}));
    EXPECT_EQ(toasts.events.back(), "success:success");
}

TEST_F(DeviceManagementTest, ARemovalAndARenameDuringALoadSurviveIt) {
    loaded();
    // The reply's content is fixed here, before the edits, so it still lists both clients under
    // their old names.
    standin.script(kClientsPath, ScriptedReply{.info = device_answers::clientList(hallDevice()), .delay = 1s});
    const base::Future<void> load = logic->refreshPageData();
    ASSERT_TRUE(waitForRequests(kClientsPath, 2));
    ASSERT_TRUE(test::runUntilComplete(logic->deleteClient(1)));  // Tablet
    ASSERT_TRUE(test::runUntilComplete(logic->editClientName(logic->clientList()[0], "Work")));
    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(load));
    // Applying the late reply as it stands would bring Tablet back and turn Work into Laptop
    // again.
    EXPECT_EQ(clientNames(), (std::vector<std::string>{"c1/Work"}));
}

TEST_F(DeviceManagementTest, UnbindingMirrorsIntoTheListDeletesTheCacheAndCloses) {
    loaded();
    ASSERT_TRUE(stored());
    // Kept to show that unbinding moves the generation on.
    const std::int64_t generation = logic->_requestGeneration;
    ASSERT_TRUE(test::runUntilComplete(logic->unbindDevice(kMac)));
    EXPECT_EQ(bodyOf(standin.requestsTo(kUnbindPath).at(0)), (Json{{"mac", kMac}}));
    EXPECT_EQ(toasts.events.back(), "success:success");
    // The dash stands where a rename's mutation carries the new name.
    EXPECT_EQ(deviceList.mutations, (std::vector<std::string>{std::string(kMac) + " - unbound"}));
    EXPECT_GT(logic->_requestGeneration, generation);
    EXPECT_FALSE(stored());
    EXPECT_EQ(closedWith, (std::vector<std::string>{"refreshDeviceList"}));

    // The device is gone now: a second unbind is refused and the page stays.
    ASSERT_TRUE(test::runUntilComplete(logic->unbindDevice(kMac)));
    EXPECT_EQ(toasts.events.back(), "failure:Device not found");
    EXPECT_EQ(closedWith.size(), 1u);
}

}  // namespace
