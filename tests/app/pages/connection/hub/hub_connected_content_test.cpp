// The hub's connected page offscreen: the network card's exit IP, badges and buttons,
// and the connected content per status (notice, hint, spacing, the speed-test pill)
// with its guarded actions, also by the keys alone, over a stand-in of the hub
// controller's view surface.
#include "app/pages/connection/connecting/connecting_page.h"
#include "app/pages/connection/hub/enums.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <vector>

namespace lumvale {
namespace {

using test::ScreenBench;
using VS = VpnConnectStatus;

// The properties and the action the views read of the hub controller, as QML.
constexpr const char* kLogicStandIn = R"(
    QtObject {
        objectName: "logic"
        property int vpnStatus: 0
        property bool p2pConnected: false
        property bool p2pIpv6: false
        property string deviceNetworkIp: ""
        property bool isDeviceNetworkIpLoading: false
        property bool isNetworkIpVisible: false
        property bool isSuspendedReconnectBlocked: false
        property QtObject connectivity: QtObject { property bool isOffline: false }
        property int toggles: 0
        function toggleNetworkIpVisibility() { toggles++; isNetworkIpVisible = !isNetworkIpVisible }
    })";

class HubScreenTest : public ShellScreenTest {
protected:
    // The window is as wide as the content and as high as showContent's default, so the default
    // page fills it exactly and every control can be clicked inside it.
    HubScreenTest() { bench.window().resize(375, 760); }

    // The connected content in a 375 column `height` high, over the stand-in, recording the actions.
    QQuickItem* showContent(VS status, int height = 760) {
        const QByteArray body = QStringLiteral(R"(Item {
            width: 375; height: %2
            property string calls: ""
            function record(call) { calls += call + ";" }
            property QtObject logic: %3
            HubConnectedContent {
                objectName: "content"
                width: 375; height: parent.height
                logic: parent.logic
                networkName: "Home"
                joinedNetworkCount: 1
                showNoNetworkToastAction: () => parent.record("toast")
                powerToggleAction: t => parent.record("power " + t)
                openNetworksAction: item => parent.record("networks " + item.objectName)
                openSpeedTestAction: () => parent.record("speed test")
                purchasePlanAction: () => parent.record("purchase")
            }
        })").arg(height).arg(QString::fromLatin1(kLogicStandIn)).toUtf8();
        // The singletons are provided before load, so that the QML can find them while it is being
        // created.
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        QQuickItem* root = load(body);
        if (root) setLogic("vpnStatus", static_cast<int>(status));
        return root;
    }
    // Sets a property of the stand-in and lays the views out again.
    void setLogic(const char* name, const QVariant& value) {
        logic()->setProperty(name, value);
        settle();
    }
    // Positions of columns and rows are set when the next frame is prepared: draw one.
    void settle() {
        // Objects given to deleteLater go away only when their DeferredDelete event is delivered.
        // Sending these first makes a dropped item really disappear, so that named gives null for
        // it, as the spinner's test expects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench.window().grabWindow();
    }
    // Read from the content's own property, so a test changes the very object that the views are
    // bound to.
    QObject* logic() const { return bench.item(QStringLiteral("content"))->property("logic").value<QObject*>(); }
    // Null when there is no such item. Tests assert the items that come and go with the state
    // before they use them.
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // The record lives on the wrapper around the content, hence parentItem. The last ";" leaves an
    // empty part, which is skipped: "purchase;toast;" gives two entries, and an empty record gives
    // an empty list. Entries pile up over a test and are never reset.
    QStringList calls() const {
        return bench.item(QStringLiteral("content"))->parentItem()->property("calls").toString().split(u';', Qt::SkipEmptyParts);
    }
    // Scene coordinates make items under different parents comparable, which the distance checks
    // between card, notice and button depend on.
    double top(const char* name) const { return named(name)->mapToScene(QPointF(0, 0)).y(); }
    double bottom(const char* name) const { return top(name) + named(name)->height(); }
    // The click goes to a point of the window, not to the item itself, so it also shows that
    // nothing lying above the item takes it.
    void tap(const char* name) { QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named(name))); }
};

TEST_F(HubScreenTest, TheStandInReadsOnlyWhatTheControllerOffersViews) {
    ASSERT_TRUE(showContent(VS::connected));
    const QMetaObject* standIn = logic()->metaObject();
    for (int i = standIn->propertyOffset(); i < standIn->propertyCount(); ++i) {
        const char* name = standIn->property(i).name();
        if (QByteArray(name) == "toggles") continue;
        EXPECT_GE(HubStartController::staticMetaObject.indexOfProperty(name), 0) << name;
    }
    EXPECT_GE(HubStartController::staticMetaObject.indexOfMethod("toggleNetworkIpVisibility()"), 0);
    // The loop sees `connectivity` as one property and does not look inside it, so the nested
    // isOffline is checked by hand.
    EXPECT_GE(DeviceConnectivityController::staticMetaObject.indexOfProperty("isOffline"), 0);
}

// One status and the page expected for it. A row without a notice leaves noticeText, noticeColor
// and compact unread.
struct ContentCase {
    const char* name;
    VS status;
    // The notice's text item and its text; none: no notice.
    const char* noticeKey;
    // Empty beside a noticeKey means that the text is not compared, as in the OutOfData row.
    const char* noticeText;
    // Alpha comes first, as in QColor::rgba: 0xFFF0F0F0 is an opaque F0F0F0.
    QRgb noticeColor;
    // True for a notice lower than 72, false for one of 72 or more.
    bool compact;
    // Compared even when empty: the removed status must show no hint text.
    const char* hint;
    bool speedTest;
};

class HubContentStatusTest : public HubScreenTest, public ::testing::WithParamInterface<ContentCase> {};

// Follows the column from top to bottom, each distance measured from the item before it, so a
// wrong gap fails at its own line. From the top of the ring, the hint starts at 184 + 16 = 200 and
// ends at 222, and the speed-test actions start at 222 + 64 = 286.
TEST_P(HubContentStatusTest, ShowsTheNoticeHintAndTestActionOfTheStatus) {
    const ContentCase& c = GetParam();
    ASSERT_TRUE(showContent(c.status));
    advance(0);
    const bool hasNotice = c.noticeKey != nullptr;
    // The notice item exists for every status and is only hidden, so it can be asked without a
    // null check.
    EXPECT_EQ(named("hub-status-notice")->isVisible(), hasNotice);
    const double cardBottom = bottom("hub-network-card");
    if (hasNotice) {
        // Unbounded by the 760 here: 8 above the notice, 32 below it.
        EXPECT_DOUBLE_EQ(top("hub-status-notice"), cardBottom + 8);
        EXPECT_DOUBLE_EQ(top("hub-dual-ring"), bottom("hub-status-notice") + 32);
        // The plan-limit text is rich text with its link; its link has a test of its own.
        if (*c.noticeText) {
            EXPECT_TRUE(bench.hasText(QString::fromLatin1(c.noticeKey), {QString::fromUtf8(c.noticeText)}));
        }
        // The colour is read from the notice's box, not from its text item.
        EXPECT_EQ(named("hub-status-notice")->property("color").value<QColor>().rgba(), c.noticeColor);
        if (c.compact) {
            EXPECT_LT(named("hub-status-notice")->height(), 72);
        } else {
            EXPECT_GE(named("hub-status-notice")->height(), 72);
        }
    } else {
        // Without a notice the ring has one gap of 64. With one, the distance is 8 + the notice's
        // height + 32, so a notice of 72 puts the ring 112 below the card.
        EXPECT_DOUBLE_EQ(top("hub-dual-ring"), cardBottom + 64);
    }
    EXPECT_EQ(named("hub-dual-ring")->property("disabled").toBool(), c.status == VS::removedFromNetwork);
    // The hint line, 22 high, right under the button's 184 and its 16 below.
    EXPECT_DOUBLE_EQ(top("hub-power-button-hint"), top("hub-dual-ring") + 184 + 16);
    // The line keeps its height with an empty text too, as the RemovedFromNetwork row shows.
    EXPECT_EQ(named("hub-power-button-hint")->height(), 22);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-power-button-hint"), {QString::fromUtf8(c.hint)}));
    EXPECT_EQ(named("hub-network-test-actions")->isVisible(), c.speedTest);
    if (c.speedTest) {
        EXPECT_DOUBLE_EQ(top("hub-network-test-actions"), bottom("hub-power-button-hint") + 64);
        EXPECT_EQ(named("hub-speed-test-pill")->height(), 32);
        EXPECT_TRUE(bench.hasText(QStringLiteral("hub-speed-test-title"), {QStringLiteral("Speed Test")}));
    }
    bench.grab(QString::fromLatin1(c.name));
}

// Only the connected status offers the speed test. Unavailable, serverDown and outOfData still
// have the hint "Connected": the notice tells of the trouble while the hint speaks of the
// connection. ServerDown, for example, expects the fail text on 0xFFFFF0F2 in a notice of at least
// 72, and no speed test.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HubContentStatusTest,
    ::testing::Values(
        ContentCase{"Connected", VS::connected, nullptr, "", 0, false, "Connected", true},
        ContentCase{"Disconnecting", VS::disconnecting, nullptr, "", 0, false, "Disconnecting...", false},
        ContentCase{"Connecting", VS::connecting, "hub-status-notice-text", "Connecting, please wait a moment...", 0xFFF0F0F0, true, "Connecting...", false},
        ContentCase{"Disconnected", VS::disconnected, "hub-status-notice-text",
                    "You have terminated the connection. Your device has switched back to the local internet.", 0xFFF0F0F0, true,
                    "Disconnected", false},
        ContentCase{"Unavailable", VS::unavailable, "hub-status-notice-text", "VPN is on. Network access is not ready yet.", 0xFFF0F0F0,
                    true, "Connected", false},
        ContentCase{"ServerDown", VS::serverDown, "hub-status-notice-fail-text",
                    "Connection Fail. Please check the network of your Vex Dongle. Disconnect to switch to your local network.",
                    0xFFFFF0F2, false, "Connected", false},
        ContentCase{"RemovedFromNetwork", VS::removedFromNetwork, "hub-status-notice-removed-text",
                    "You have been removed from the current network. Please rejoin the network.", 0xFFF0F0F0, false, "", false},
        ContentCase{"OutOfData", VS::outOfData, "hub-status-notice-plan-text", "", 0xFFFFFCF0, false, "Connected", false}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// Switches the status on one loaded page, so the two heights come from the same item. Both texts
// exist at the same time and opacity picks the one to be seen, which is why each can be asked for
// its opacity while the other is showing.
TEST_F(HubScreenTest, TheFailureAndRemovalNoticesKeepOneHeight) {
    ASSERT_TRUE(showContent(VS::serverDown));
    const double failHeight = named("hub-status-notice")->height();
    EXPECT_EQ(named("hub-status-notice-fail-text")->opacity(), 1);
    EXPECT_EQ(named("hub-status-notice-removed-text")->opacity(), 0);
    setLogic("vpnStatus", static_cast<int>(VS::removedFromNetwork));
    EXPECT_EQ(named("hub-status-notice")->height(), failHeight);
    EXPECT_EQ(named("hub-status-notice-removed-text")->opacity(), 1);
}

// At 470 the gap above the notice halves from 8 to 4, while the power button keeps its full 184.
// The connecting status is used because this gap needs a notice.
TEST_F(HubScreenTest, TheHeightRuleTightensASmallPage) {
    ASSERT_TRUE(showContent(VS::connecting, 470));
    EXPECT_DOUBLE_EQ(top("hub-status-notice"), bottom("hub-network-card") + 4);
    EXPECT_EQ(named("hub-dual-ring")->height(), 184);
}

// A point on the plan-limit text where its link is.
std::optional<QPoint> linkPoint(QQuickItem* text) {
    // Tries every second point, row by row from (1, 1), so the first hit lies in the link's
    // topmost row that the grid meets. The result is in scene coordinates, ready for a mouse
    // click.
    for (int y = 1; y < text->height(); y += 2) {
        for (int x = 1; x < text->width(); x += 2) {
            QString link;
            // QQuickItem has no linkAt, so the text's method is called by name. Where the call
            // fails, `link` stays empty and the search moves on.
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (!link.isEmpty()) return text->mapToScene(QPointF(x, y)).toPoint();
        }
    }
    return std::nullopt;
}

// The same point is clicked online and then offline. The second expectation still holds the first
// "purchase", so it proves that the offline click added the toast and nothing else.
TEST_F(HubScreenTest, ThePlanLimitLinkPurchasesOnlineAndOnlyWarnsOffline) {
    ASSERT_TRUE(showContent(VS::outOfData));
    QQuickItem* text = named("hub-status-notice-plan-text");
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("purchase a plan ")));
    const std::optional<QPoint> link = linkPoint(text);
    // Without a link there is no point to click, so the test has to stop before the dereference
    // below.
    ASSERT_TRUE(link);
    bench.grab(QStringLiteral("plan_limit"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, *link);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("purchase")});

    // isOffline belongs to the nested object, out of reach of setLogic, so the change is made
    // directly and settled by hand.
    logic()->property("connectivity").value<QObject*>()->setProperty("isOffline", true);
    settle();
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, *link);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("purchase"), QStringLiteral("toast")}));
}

TEST_F(HubScreenTest, SpeedTestOpensOnlineAndOnlyWarnsOffline) {
    ASSERT_TRUE(showContent(VS::connected));
    tap("hub-speed-test-pill");
    logic()->property("connectivity").value<QObject*>()->setProperty("isOffline", true);
    settle();
    tap("hub-speed-test-pill");
    // One list for both taps: online opens the test without a toast, offline gives the toast
    // without opening the test.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("speed test"), QStringLiteral("toast")}));
}

// The second tap is the control for the first: it shows that the click does reach the button, so
// the empty list before it comes from the block and not from a missed target. The action receives
// the state asked for, here connected, as the page is disconnected.
TEST_F(HubScreenTest, ThePowerButtonAsksTheHostAndRefusesConnectsWhileBlocked) {
    ASSERT_TRUE(showContent(VS::disconnected));
    setLogic("isSuspendedReconnectBlocked", true);
    tap("dual-ring-tap-target");
    EXPECT_TRUE(calls().isEmpty());
    setLogic("isSuspendedReconnectBlocked", false);
    tap("dual-ring-tap-target");
    EXPECT_EQ(calls(), QStringList{QStringLiteral("power %1").arg(ConnectionState::connected)});
}

// Starts with no address known, the one case where loading shows in the card. Once an address is
// there, loading no longer replaces it.
TEST_F(HubScreenTest, TheCardShowsObtainingWithTheSpinnerAndNoToggle) {
    ASSERT_TRUE(showContent(VS::connected));
    setLogic("isDeviceNetworkIpLoading", true);
    // While loading, the label is expected without the blank at its end that it has beside an
    // address.
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-label"), {QStringLiteral("Exit IP:")}));
    // The spinner exists only while it is needed, so it is asserted before its size is read.
    ASSERT_TRUE(named("hub-network-ip-loading-spinner"));
    EXPECT_EQ(named("hub-network-ip-loading-spinner")->size(), QSizeF(16, 16));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-loading-text"),
                              {QStringLiteral("Obtaining IP..."), 14, std::nullopt, BaseColor::blactSubText().rgba()}));
    EXPECT_FALSE(named("hub-network-ip-visibility")->isVisible());
    bench.grab(QStringLiteral("obtaining"));

    // A known address stays while a refresh loads; the spinner goes with its clock.
    setLogic("deviceNetworkIp", QStringLiteral("203.0.113.7"));
    EXPECT_EQ(named("hub-network-ip-loading-spinner"), nullptr);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-value"), {QStringLiteral("203 *** *** 7")}));
}

// Takes one page through masked, visible and empty. The toggle's pointer is kept throughout, which
// works because the button is hidden and not destroyed when the address goes.
TEST_F(HubScreenTest, TheCardShowsAMaskedOrVisibleAddressWithItsToggle) {
    ASSERT_TRUE(showContent(VS::connected));
    setLogic("deviceNetworkIp", QStringLiteral("203.0.113.7"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-label"), {QStringLiteral("Exit IP: ")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-value"), {QStringLiteral("203 *** *** 7")}));
    QQuickItem* toggle = named("hub-network-ip-visibility");
    EXPECT_EQ(toggle->size(), QSizeF(28, 28));
    // The tooltip and the icon name what a press will do, not the present state: a masked address
    // offers to show it.
    EXPECT_EQ(toggle->property("tooltip").toString(), QStringLiteral("Show IP address"));
    EXPECT_TRUE(named("hub-network-ip-visibility-icon")->property("source").toUrl().toString().endsWith(u"/eye_regular.svg"));
    EXPECT_EQ(named("hub-network-ip-visibility-icon")->size(), QSizeF(20, 20));
    // 4 after the address.
    const QQuickItem* value = named("hub-network-ip-value");
    EXPECT_DOUBLE_EQ(toggle->mapToScene(QPointF(0, 0)).x(), value->mapToScene(QPointF(value->width() + 4, 0)).x());
    bench.grab(QStringLiteral("masked"));

    tap("hub-network-ip-visibility");
    settle();
    EXPECT_EQ(logic()->property("toggles").toInt(), 1);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-value"), {QStringLiteral("203.0.113.7")}));
    EXPECT_EQ(toggle->property("tooltip").toString(), QStringLiteral("Hide IP address"));
    EXPECT_TRUE(named("hub-network-ip-visibility-icon")->property("source").toUrl().toString().endsWith(u"/eye_slash_regular.svg"));
    bench.grab(QStringLiteral("visible"));

    // No address: "--" and no toggle, shown or not.
    setLogic("deviceNetworkIp", QString());
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-ip-value"), {QStringLiteral("--")}));
    EXPECT_FALSE(toggle->isVisible());
    // The tap above left the address visible, so the check before this one covered that state;
    // this covers the masked one.
    setLogic("isNetworkIpVisible", false);
    EXPECT_FALSE(toggle->isVisible());
}

// The two path flags under a status, and the badges they should give.
struct BadgeCase {
    const char* name;
    VS status;
    bool p2p;
    bool ipv6;
    // The path badge's text; none: no badge.
    const char* path;
    // Expected only when the path is direct, runs over IPv6 and the status is connected.
    bool ipv6Badge;
};

class HubCardBadgeTest : public HubScreenTest, public ::testing::WithParamInterface<BadgeCase> {};

// The flags are set after the status, on a page already shown. Both badges stay in the tree when
// hidden, so their pointers can be used in every row, but colours and places are checked only for
// a badge that shows.
TEST_P(HubCardBadgeTest, ShowsThePathBadgesWhileConnected) {
    const BadgeCase& c = GetParam();
    ASSERT_TRUE(showContent(c.status));
    setLogic("p2pConnected", c.p2p);
    setLogic("p2pIpv6", c.ipv6);
    QQuickItem* badge = named("hub-path-badge");
    EXPECT_EQ(badge->isVisible(), c.path != nullptr);
    EXPECT_EQ(named("hub-p2p-ipv6-badge")->isVisible(), c.ipv6Badge);
    if (c.path) {
        EXPECT_EQ(badge->height(), 24);
        EXPECT_EQ(badge->property("radius").toDouble(), 8);
        // Fill and text colour follow the p2p flag alone; rows without a badge never get here.
        const QRgb fill = c.p2p ? 0xFFE6FFF8 : 0xFFF1F3FE;
        const QRgb ink = c.p2p ? 0xFF00C8B5 : 0xFF5271EC;
        EXPECT_EQ(badge->property("color").value<QColor>().rgba(), fill);
        EXPECT_TRUE(bench.hasText(QStringLiteral("hub-path-badge-text"), {QString::fromLatin1(c.path), std::nullopt, std::nullopt, ink}));
        // 8 after the name.
        const QQuickItem* name = named("hub-network-name");
        EXPECT_DOUBLE_EQ(badge->mapToScene(QPointF(0, 0)).x(), name->mapToScene(QPointF(name->width() + 8, 0)).x());
    }
    if (c.ipv6Badge) {
        QQuickItem* ipv6 = named("hub-p2p-ipv6-badge");
        EXPECT_EQ(ipv6->height(), 18);
        // Measured from the right edge of the path badge, so the order is name, 8, path badge, 4,
        // IPv6 badge.
        EXPECT_DOUBLE_EQ(ipv6->mapToScene(QPointF(0, 0)).x(), badge->mapToScene(QPointF(badge->width() + 4, 0)).x());
    }
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-name"), {QStringLiteral("Home")}));
    bench.grab(QString::fromLatin1(c.name));
}

// The last two rows hold flags that must be ignored: IPv6 does not count on a relay, and with the
// server down neither badge shows although both flags are set.
INSTANTIATE_TEST_SUITE_P(Paths, HubCardBadgeTest,
                         ::testing::Values(BadgeCase{"P2pOverIpv6", VS::connected, true, true, "P2P", true},
                                           BadgeCase{"P2p", VS::connected, true, false, "P2P", false},
                                           BadgeCase{"RelayIgnoresIpv6", VS::connected, false, true, "Relay", false},
                                           BadgeCase{"NotConnected", VS::serverDown, true, true, nullptr, false}),
                         [](const ::testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.name); });

TEST_F(HubScreenTest, TheChangeNetworkButtonShowsPlusForOneNetworkAndSwitchForMore) {
    ASSERT_TRUE(showContent(VS::connected));
    EXPECT_EQ(named("hub-change-network")->size(), QSizeF(32, 32));
    ASSERT_TRUE(named("hub-add-network-icon"));
    EXPECT_EQ(named("hub-add-network-icon")->size(), QSizeF(16, 16));
    EXPECT_TRUE(named("hub-add-network-icon")->property("source").toUrl().toString().endsWith(u"/plus_regular.svg"));
    bench.grab(QStringLiteral("plus"));
    tap("hub-change-network");

    // The count is a property of the content, not of the controller, so setLogic does not apply.
    // The two icons are separate items, and each is asserted before it is read.
    named("content")->setProperty("joinedNetworkCount", 2);
    settle();
    ASSERT_TRUE(named("hub-switch-network-icon"));
    EXPECT_TRUE(named("hub-switch-network-icon")->property("source").toUrl().toString().endsWith(u"/network_switch.svg"));
    bench.grab(QStringLiteral("switch"));
    tap("hub-change-network");
    // The action gets the button item itself, and its objectName ends up in the record. Both icons
    // must lead to the same action.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("networks hub-change-network"), QStringLiteral("networks hub-change-network")}));
}

// The page starts with the name "Home", so emptying it also shows that the default replaces a name
// already on screen.
TEST_F(HubScreenTest, TheCardNamesAnUnnamedNetworkByDefault) {
    ASSERT_TRUE(showContent(VS::connected));
    named("content")->setProperty("networkName", QString());
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-network-name"), {QStringLiteral("Vex Dongle Network")}));
}

// Keys alone: Tab and Shift+Tab go round the controls that can act, in reading order,
// each with its ring whole, and a key presses one as a tap does. The eye is there only
// with an address to show, the plan-limit notice's link only with that notice; the power
// button is no stop while a tap on it does nothing (being taken down, removed from the
// network, or a blocked reconnect).
struct ConnectedKeysCase {
    const char* name;
    VS status;
    // Empty for no address, which leaves the eye out of the stops.
    const char* exitIp;
    bool ipLoading;
    bool reconnectBlocked;
    // objectNames in the order Tab should reach them. A control that must be no stop is simply
    // absent.
    std::vector<const char*> stops;
    // The stop pressed by `key` and what it asked for ("toggle" for the eye).
    const char* pressed;
    Qt::Key key;
    QString call;
};
// GoogleTest finds this by the type's namespace and prints the row's name in place of its raw
// bytes.
void PrintTo(const ConnectedKeysCase& row, std::ostream* out) { *out << row.name; }

class HubConnectedKeysTest : public HubScreenTest, public ::testing::WithParamInterface<ConnectedKeysCase> {};

// Checks the whole round first, then walks to one stop and presses it, so each row proves both the
// order and one action.
TEST_P(HubConnectedKeysTest, TabReachesEveryControlThatCanActAndAKeyPressesIt) {
    const ConnectedKeysCase& c = GetParam();
    ASSERT_TRUE(showContent(c.status));
    setLogic("deviceNetworkIp", QString::fromLatin1(c.exitIp));
    setLogic("isDeviceNetworkIpLoading", c.ipLoading);
    setLogic("isSuspendedReconnectBlocked", c.reconnectBlocked);
    // The names are looked up after the state is set, because items may come and go with it.
    std::vector<QQuickItem*> stops;
    for (const char* name : c.stops) stops.push_back(named(name));
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    // The walk may leave the focus at any stop, so Tab is pressed until the wanted one has it, at
    // most once for each stop: four stops need no more than four. The assertion after the loop
    // keeps the key from going to another control.
    for (std::size_t tab = 0; tab < stops.size() && bench.window().activeFocusItem() != named(c.pressed); ++tab) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), named(c.pressed));
    bench.grab(QStringLiteral("keys_%1").arg(QLatin1String(c.name)));
    QTest::keyClick(&bench.window(), c.key);
    QStringList asked = calls();
    if (logic()->property("toggles").toInt() > 0) asked << QStringLiteral("toggle");
    EXPECT_EQ(asked, QStringList{c.call});
}

constexpr const char* kEye = "hub-network-ip-visibility";
constexpr const char* kChange = "hub-change-network";
// The tap target within the button takes the focus, not the ring whose place and size are measured
// above.
constexpr const char* kPower = "dual-ring-tap-target";
constexpr const char* kSpeedTest = "hub-speed-test-pill";
// The text item as a whole is the stop for the link in it.
constexpr const char* kPlanLink = "hub-status-notice-plan-text";

// Space, Return and the keypad's Enter each press something in these rows. Disconnecting keeps the
// eye, as its address is still set, but loses the power button. ReconnectBlocked differs from
// Disconnected only in the flag, and that alone takes the power button out of the round.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HubConnectedKeysTest,
    ::testing::Values(
        ConnectedKeysCase{"Connected", VS::connected, "203.0.113.7", false, false, {kEye, kChange, kPower, kSpeedTest},
                          kPower, Qt::Key_Space, QStringLiteral("power %1").arg(ConnectionState::disconnected)},
        ConnectedKeysCase{"EyeBySpace", VS::connected, "203.0.113.7", false, false, {kEye, kChange, kPower, kSpeedTest},
                          kEye, Qt::Key_Space, QStringLiteral("toggle")},
        ConnectedKeysCase{"ObtainingTheAddress", VS::connected, "", true, false, {kChange, kPower, kSpeedTest},
                          kSpeedTest, Qt::Key_Enter, QStringLiteral("speed test")},
        ConnectedKeysCase{"Disconnected", VS::disconnected, "", false, false, {kChange, kPower}, kChange, Qt::Key_Return,
                          QStringLiteral("networks hub-change-network")},
        ConnectedKeysCase{"ReconnectBlocked", VS::disconnected, "", false, true, {kChange}, kChange, Qt::Key_Space,
                          QStringLiteral("networks hub-change-network")},
        ConnectedKeysCase{"Disconnecting", VS::disconnecting, "203.0.113.7", false, false, {kEye, kChange}, kChange,
                          Qt::Key_Space, QStringLiteral("networks hub-change-network")},
        ConnectedKeysCase{"RemovedFromNetwork", VS::removedFromNetwork, "", false, false, {kChange}, kChange,
                          Qt::Key_Space, QStringLiteral("networks hub-change-network")},
        ConnectedKeysCase{"PlanLimitLinkByEnter", VS::outOfData, "", false, false, {kChange, kPlanLink, kPower}, kPlanLink,
                          Qt::Key_Enter, QStringLiteral("purchase")}),
    [](const ::testing::TestParamInfo<ConnectedKeysCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
