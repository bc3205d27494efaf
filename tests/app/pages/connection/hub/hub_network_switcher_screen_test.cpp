// The My Networks sheet and its dialogs offscreen through the real navigator, over the
// real network controller and session on the control-plane stand-in (joined list, rename,
// delete, slow and failing list replies), every time on the fake clock: the first load after
// the entrance, the rows, busy row, error panel and manage mode as drawn, and the dialogs.
#include "app/pages/connection/hub/widgets/hub_network_switcher_route.h"
#include "tests/app/pages/connection/network_screen_fixture.h"
#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {
namespace {

using ScriptedReplyOf = ::ScriptedReply;

constexpr char kListPath[] = "/inc/m-lumvale/p/network/v1/list";
constexpr char kAliasPath[] = "/inc/m-lumvale/p/network/v1/alias";

class HubNetworkSwitcherScreenTest : public NetworkScreenTest {
protected:
    HubNetworkSwitcherScreenTest() {
        previousClock = base::setClock(&clock);
        join("net-A");
        join("net-B");
    }
    ~HubNetworkSwitcherScreenTest() override {
        if (listener) network.removeListener(*listener);
        navigator.popUntil([](const Route&) { return false; });
        runQueued();
        base::setClock(previousClock);
    }

    // The inputs the hub hands the sheet, over the network controller.
    HubNetworkSwitcher inputs() {
        return HubNetworkSwitcher{
            .networks = network.localNetworks(),
            .activeNetworkId = network.activeNetworkId(),
            .selectedNetworkId = network.selectedNetworkId(),
            .revealNetworkId = reveal,
            .canRemoveCurrentNetwork = network.canRemoveCurrentNetwork(),
            .onSwitchNetwork =
                [this](std::string id) {
                    switching = network.switchToNetwork(std::move(id));
                    return switching;
                },
            .onEnterAccessCode = [] { return base::completed(); },
            .loadNetworks =
                [this](HttpCancelToken token) {
                    loadTokens.push_back(token);
                    loading = network.loadJoinedMemberships(token);
                    return loading;
                },
            .onRenameNetwork = [this](NetworkConnectInfoM info,
                                      std::string name) { return network.renameSavedNetwork(*info.networkId, name); },
            .onDeleteNetwork = [this](NetworkConnectInfoM info) { return network.removeSavedNetwork(*info.networkId); },
        };
    }
    // The sheet over a bottom page; rebuilt on every change of the controller, as the hub does.
    void open(std::optional<std::string> revealNetworkId = std::nullopt) {
        reveal = std::move(revealNetworkId);
        navigator.push(NewRoute{.name = QStringLiteral("/homePage")});
        ASSERT_TRUE(loadShell(QSize(800, 620)));
        auto shown = host.show(inputs(), [this] {
            return QString::fromStdString(textPort.translate("connection_networkErrorTip"));
        });
        sheet = shown.sheet;
        closed = shown.closed;
        listener = network.addListener([this] {
            if (sheet) sheet->setInputs(inputs());
        });
        ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("hubNetworkSwitcher")) != nullptr; }));
    }
    // Turns manage mode on as a person does: the row controls it shows take their places
    // when the next frame is laid out, and a person taps what that frame shows (read
    // before it, a pencil's place can be where the trash can will be drawn).
    void manage() {
        click(QStringLiteral("manageControl"));
        bench.grab(QStringLiteral("managing"));
    }
    // A network that is not the active one.
    std::string other() const { return network.activeNetworkId() == "net-B" ? "net-A" : "net-B"; }
    // The item of `objectName` in the row of `id`.
    QQuickItem* inRow(const std::string& id, const char* objectName) const {
        QQuickItem* row = bench.item(QString::fromStdString("networkRow_" + id));
        return row ? row->findChild<QQuickItem*>(QString::fromLatin1(objectName)) : nullptr;
    }
    int listRequests() const { return services.requestCount(kListPath); }
    bool shown(const QString& objectName) const {
        QQuickItem* item = bench.item(objectName);
        return item && item->isVisible();
    }
    // Lets the entrance finish and the first load come back: the load starts once the
    // fade-in has ended, which the animations report on their next turn.
    void loadFirst() {
        advance(150);
        ASSERT_TRUE(runUntil([&] {
            clock.flush();
            return !loadTokens.empty() && !sheet->isLoadingNetworks();
        }));
    }

    // A network this installation has joined: the control plane lists a network once the
    // installation has connected to it, not when its code was only checked.
    void join(const std::string& id) {
        const std::string code =
            services.standin.plane().addNetwork(NetworkRecord{.networkId = id, .networkName = "Name of " + id});
        EXPECT_EQ(settle(network.addNetworkByAccessCode(code)).failureReason, std::nullopt);
        EXPECT_TRUE(settle(network.connectSavedNetwork(id)));
    }

    base::Clock* previousClock = nullptr;
    std::optional<std::string> reveal;
    std::vector<HttpCancelToken> loadTokens;
    base::Future<BaseResponse<HubNetworkSwitcher::Networks>> loading;
    base::Future<bool> switching;
    NavigatorNetworkSwitcherHost host{navigator};
    QPointer<HubNetworkSwitcherLogic> sheet;
    std::optional<NetworkController::ListenerId> listener;
    base::Future<QVariant> closed;
};

TEST_F(HubNetworkSwitcherScreenTest, LoadsAfterTheEntranceAndDrawsTheRowsAndManageMode) {
    const int before = listRequests();
    open();
    advance(149);
    runQueued();
    EXPECT_TRUE(loadTokens.empty()) << "no load while the sheet fades in";
    loadFirst();
    EXPECT_EQ(loadTokens.size(), 1u);
    EXPECT_EQ(listRequests(), before + 1);

    QQuickItem* panel = bench.item(QStringLiteral("myNetworksPanel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 375);
    EXPECT_EQ(panel->mapToScene({0, 0}).x(), (800 - 375) / 2.0);
    EXPECT_TRUE(bench.hasText(QStringLiteral("switcherTitle"), {.text = QStringLiteral("My Networks"), .pixelSize = 18}));
    QQuickItem* first = bench.item(QStringLiteral("networkRow_net-A"));
    QQuickItem* second = bench.item(QStringLiteral("networkRow_net-B"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->height(), 72);
    EXPECT_EQ(second->mapToScene({0, 0}).y() - first->mapToScene({0, 0}).y(), 88);
    EXPECT_TRUE(inRow(other(), "rowChevron")->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("dividerText"), {.text = QStringLiteral("Or connect to a new network")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("actionCardLabel"), {.text = QStringLiteral("Enter Access Code")}));
    bench.grab(QStringLiteral("rows"));

    click(QStringLiteral("manageControl"));
    ASSERT_TRUE(runUntil([&] { return shown(QStringLiteral("manageDone")); }));
    EXPECT_TRUE(inRow(other(), "renameControl")->isVisible());
    EXPECT_TRUE(inRow(other(), "deleteControl")->isVisible());
    EXPECT_FALSE(inRow(other(), "rowChevron")->isVisible());
    bench.grab(QStringLiteral("manage"));
}

// The keys reach, in reading order, every control that can act now: the manage and close
// controls, each row that can be picked with (while managing) its pencil and bin, and the
// access-code card; Space, Enter or Return do what a tap does.
TEST_F(HubNetworkSwitcherScreenTest, TheKeysReachEveryControlThatCanActAndPressItAsATapDoes) {
    open();
    loadFirst();
    const auto stops = [&] {
        std::vector<QQuickItem*> expected{bench.item(QStringLiteral("manageStop")), bench.item(QStringLiteral("closeStop"))};
        const QVariantList rows = sheet->rows();
        for (const QVariant& row : rows) {
            const std::string id = row.toMap().value("key").toString().toStdString();
            if (row.toMap().value("canSelect").toBool()) expected.push_back(inRow(id, "rowStop"));
            for (const char* control : {"renameControl", "deleteControl"}) {
                if (inRow(id, control)->isVisible()) {
                    expected.push_back(inRow(id, control)->findChild<QQuickItem*>(
                        QString::fromLatin1(control).replace(QStringLiteral("Control"), QStringLiteral("Stop"))));
                }
            }
        }
        expected.push_back(bench.item(QStringLiteral("actionCardStop")));
        return expected;
    };
    const std::vector<QQuickItem*> browsing = stops();
    ASSERT_EQ(browsing.size(), 4u) << "manage, close, the other network's row and the card";
    ASSERT_EQ(std::count(browsing.begin(), browsing.end(), nullptr), 0) << "every control has its stop";
    ASSERT_TRUE(test::tabsWalk(bench.window(), browsing));

    // Space on the manage control (where the walk ends) turns manage mode on.
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(QStringLiteral("manageDone")); }));
    bench.grab(QStringLiteral("managing"));
    std::vector<QQuickItem*> managing = stops();
    ASSERT_GT(managing.size(), browsing.size()) << "the pencils and bins are stops";
    // The walk starts after Done, which keeps the keyboard.
    std::rotate(managing.begin(), managing.begin() + 1, managing.end());
    ASSERT_TRUE(test::tabsWalk(bench.window(), managing));

    // Return on a pencil opens the rename dialog as a tap does.
    const auto tabTo = [&](QQuickItem* stop) {
        for (int press = 0; press < 12 && bench.window().activeFocusItem() != stop; ++press) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        return bench.window().activeFocusItem() == stop;
    };
    ASSERT_TRUE(tabTo(inRow(other(), "renameStop")));
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("renameInput")) != nullptr; }));
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("renameInput")) == nullptr; }));

    // Space on Done leaves manage mode; Space on the other network's row picks it.
    ASSERT_TRUE(runUntil([&] { return tabTo(bench.item(QStringLiteral("manageStop"))); }));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shown(QStringLiteral("manageIcon")); }));
    const std::string picked = other();
    ASSERT_TRUE(tabTo(inRow(picked, "rowStop")));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(drainUntil([&] { return switching.isValid() && switching.isCompleted() && closed.isCompleted(); }));
    runQueued();
    EXPECT_EQ(network.activeNetworkId(), picked);
}

TEST_F(HubNetworkSwitcherScreenTest, ClosingDuringASlowLoadCancelsTheRequest) {
    services.standin.script(kListPath, ScriptedReplyOf{.stall = true});
    network.applyJoinedMembership();  // nothing known locally: the loading panel shows
    open();
    advance(150);
    ASSERT_TRUE(runUntil([&] { return services.standin.requestsTo(kListPath).size() > 0 && sheet->isLoadingNetworks(); }));
    EXPECT_TRUE(shown(QStringLiteral("networkListLoading")));
    bench.grab(QStringLiteral("loading"));

    click(QStringLiteral("closeControl"));
    ASSERT_TRUE(runUntilComplete(closed));
    EXPECT_FALSE(sheet);
    // The request ends as cancelled, and its result reaches no view.
    ASSERT_EQ(loadTokens.size(), 1u);
    EXPECT_EQ(loadTokens[0].reason(), "My Networks closed");
    ASSERT_TRUE(runUntil([&] {
        clock.flush();
        return loading.isCompleted();
    }));
    EXPECT_FALSE(loading.result().successed());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/homePage"));
}

TEST_F(HubNetworkSwitcherScreenTest, AFailedLoadShowsTheErrorPanelWithTheDefaultTextUntilRetrySucceeds) {
    services.standin.script(kListPath, ScriptedReplyOf{.code = 500, .msg = ""});
    open();
    loadFirst();
    ASSERT_TRUE(shown(QStringLiteral("networkListError")));
    EXPECT_FALSE(shown(QStringLiteral("networkList")));
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackTitle"), {.text = QStringLiteral("Unable to load your networks")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackSubtitle"),
                              {.text = QString::fromStdString(textPort.translate("connection_networkErrorTip"))}));
    bench.grab(QStringLiteral("error"));

    services.standin.unscript(kListPath);
    QQuickItem* retry = bench.item(QStringLiteral("networkListError"))->findChild<QQuickItem*>(QStringLiteral("feedbackButton"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(retry));
    ASSERT_TRUE(runUntil([&] {
        clock.flush();
        return shown(QStringLiteral("networkList")) && !sheet->isLoadingNetworks();
    }));
    EXPECT_FALSE(shown(QStringLiteral("networkListError")));
}

TEST_F(HubNetworkSwitcherScreenTest, DeletingAnotherNetworkAsksMarksItBusyAndKeepsTheSheetOpen) {
    open();
    loadFirst();
    services.standin.script(kRemovePath, ScriptedReplyOf{.delay = std::chrono::milliseconds(2000)});
    manage();
    QQuickItem* trash = inRow(other(), "deleteControl");
    ASSERT_TRUE(trash);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(trash));
    ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("deleteNetworkDialog")) != nullptr; }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("inputTitle"), {.text = QStringLiteral("Delete Current Network")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("deleteNetworkContent"),
                              {.text = QString::fromStdString(textPort.translate("hub_exitCurrentNetworkContent"))}));
    // A click outside closes it not.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(5, 5));
    runQueued();
    ASSERT_TRUE(bench.item(QStringLiteral("deleteNetworkDialog")));
    bench.grab(QStringLiteral("deleteDialog"));

    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(runUntil([&] {
        clock.flush();
        return services.requestCount(kRemovePath) == 1;
    }));
    ASSERT_TRUE(runUntil([&] { return shown(QStringLiteral("rowSpinner")); }));
    bench.grab(QStringLiteral("busyRow"));
    ASSERT_TRUE(drainUntil([&] { return !sheet->hasBusyNetwork(); }));
    EXPECT_FALSE(bench.item(QString::fromStdString("networkRow_" + other())));
    EXPECT_TRUE(sheet);
    EXPECT_EQ(network.joinedNetworkCount(), 1);
}

TEST_F(HubNetworkSwitcherScreenTest, RenameTypesANewNameThatTheControlPlaneTakes) {
    open();
    loadFirst();
    manage();
    QQuickItem* pencil = inRow("net-A", "renameControl");
    ASSERT_TRUE(pencil);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(pencil));
    ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("renameInput")) != nullptr; }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("inputTitle"), {.text = QStringLiteral("Rename Network")}));
    QQuickItem* input = bench.item(QStringLiteral("renameInput"));
    EXPECT_EQ(input->property("text").toString(), "Name of net-A");
    ASSERT_TRUE(runUntil([&] { return input->hasActiveFocus(); }));

    // Blanks only: refused, with the error border.
    QTest::keyClick(&bench.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(runUntil([&] {
        return bench.item(QStringLiteral("renameField"))->property("border").value<QObject*>()->property("color").value<QColor>() ==
               QColor(baseColor.error());
    }));
    bench.grab(QStringLiteral("renameError"));

    QTest::keyClick(&bench.window(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("Office")) QTest::keyClick(&bench.window(), c);
    bench.grab(QStringLiteral("renameDialog"));
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    // The new name goes to the control plane; the row takes it once that succeeded.
    ASSERT_TRUE(drainUntil([&] {
        return !bench.item(QStringLiteral("renameInput")) && services.requestCount(kAliasPath) == 1 &&
               !sheet->hasBusyNetwork();
    }));
    EXPECT_EQ(sheet->rows().at(0).toMap().value("name").toString(), "Office");
}

TEST_F(HubNetworkSwitcherScreenTest, OpenedWithANetworkToRevealScrollsToItOnceClampedToTheList) {
    join("net-C");
    join("net-D");
    open("net-D");
    loadFirst();
    QQuickItem* list = bench.item(QStringLiteral("networkList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), 252);
    // Row 3 at 3 x 88 = 264, clamped to the list's extent: 4 x 72 + 3 x 16 - 252 = 84.
    ASSERT_TRUE(runUntil([&] { return list->property("contentY").toDouble() == 84; }));
    bench.grab(QStringLiteral("revealed"));

    // Later rebuilds leave the scroll where the user put it.
    list->setProperty("contentY", 0);
    sheet->setInputs(inputs());
    runQueued();
    EXPECT_LT(sheet->pendingRevealRow(), 0) << "no scroll is left to do";
    EXPECT_EQ(list->property("contentY").toDouble(), 0);
}

}  // namespace
}  // namespace test
