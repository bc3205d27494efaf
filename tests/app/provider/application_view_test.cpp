// The application view as the owner builds it, offscreen: the route table on the
// navigator with the owner's controllers in the route entries, the services navigating
// through the same table, and the root scopes around the screens. The control plane is
// the stand-in; storage is in memory.
#include "app/network/host_resolver.h"
#include "app/pages/connection/hub/enums.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "app/pages/not_found/not_found_logic.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/pages/splash/splash/splash_logic.h"
#include "app/pages/splash/welcome_first/welcome_first_logic.h"
#include "app/provider/application_owner.h"
#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "engine/binary_messenger.h"
#include "ox_uikit/icon_fonts.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/closed_log.h"
#include "tests/support/fake_connectivity_plugin.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/no_tunnel_stages.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"
#include "tests/support/standin_deployment.h"
#include "tests/support/stepped_animations.h"

#include <QFontDatabase>
#include <QJSValue>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// The item of that objectName drawn in `root`'s tree; null if none.
QQuickItem* drawnItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = drawnItem(child, name)) return found;
    }
    return nullptr;
}

class ApplicationViewTest : public ::testing::Test {
protected:
    ApplicationViewTest() {
        connectivity.kinds = {"ethernet"};
        owner->buildViews(bench.engine(), bench.window(),
                          DesktopHost{.windowManager = &windowPlugin, .assetsPath = test::buildDir() + QStringLiteral("/data/assets")});
        host = bench.load("import QtQuick\nItem { width: 800; height: 620 }");
    }
    ~ApplicationViewTest() override {
        owner.reset();
        test::runUntilComplete(ApplicationOwner::closeLog());
    }

    // The splash starts with the view; with the stand-in answering, `show` waits until its
    // requests are over (the owner must go with none in flight).
    void show(bool untilSynced = true) {
        ASSERT_TRUE(host);
        ASSERT_TRUE(test::runUntilComplete(owner->start()));
        ASSERT_TRUE(owner->showApplicationView(*host));
        if (untilSynced) {
            ASSERT_TRUE(test::runUntil([&] { return splashSynced(); }));
        }
    }

    // A fresh installation's membership came back empty.
    bool splashSynced() {
        auto* splash = qobject_cast<SplashLogic*>(router().find(QStringLiteral("SplashLogic")));
        return splash && splash->state() &&
               splash->state()->coordinator().decision() == SplashLaunchDecision::inputCodeHub;
    }

    // Shows the splash and lets its 3 s pass; true when it went to `route` then.
    bool splashLeadsTo(const QString& route, bool untilSynced) {
        show(untilSynced);
        clock->advance(base::Duration(2999));
        if (navigator().currentName() != QStringLiteral("/splashPage")) return false;
        clock->advance(base::Duration(1));
        return test::runUntil([&] { return navigator().currentName() == route; });
    }

    // The page is drawn, its slide from the right over.
    bool slidIn(const char* page) { return item(page) && test::untilPagesSettled(bench.window(), animations); }

    AppRouter& router() { return owner->views()->appRouter; }
    QQuickItem* item(const char* name) { return drawnItem(bench.window().contentItem(), QString::fromLatin1(name)); }
    AppNavigator& navigator() { return owner->views()->navigator; }
    AppNavigatorPort& port() { return owner->views()->navigatorPort; }

    test::LogHome home;
    // The views and the splash run on the process clock.
    base::ScopedFakeClock clock;
    ControlPlaneStandin standin{sharedTestAuthority(), {.signatureKey = test::standinSignatureKey()}};
    std::optional<test::StandinDeployment> deployment{std::in_place, standin.listen()};
    test::ScreenBench bench{QSize(800, 620)};
    test::SteppedAnimations animations;
    test::FakeConnectivityPlugin connectivity;
    engine::MessengerPair messengers;
    test::NoTunnelStages stages{messengers.platform()};
    test::RecordingWindowPlugin windowPlugin;
    std::unique_ptr<ApplicationOwner> owner = std::make_unique<ApplicationOwner>(
        StoragePlatform{std::make_shared<storage_test::FakeLifecycleHost>(),
                        std::make_shared<storage_test::MemorySecureStorage>()},
        connectivity, messengers.application(), std::make_shared<SystemHostResolver>());
    QQuickItem* host = nullptr;
};

TEST_F(ApplicationViewTest, TheSplashOpensFirstWithItsControllerInItsRoute) {
    show();
    ASSERT_EQ(navigator().stack().size(), 1u);
    EXPECT_EQ(navigator().currentName(), QStringLiteral("/splashPage"));
    EXPECT_TRUE(qobject_cast<SplashLogic*>(router().find(QStringLiteral("SplashLogic"))));
    EXPECT_TRUE(item("appGestureScope"));
    // The screens' icons are glyphs of the kit's fonts, which the view loads from the assets.
    for (const char* family : kIconFontFamilies) EXPECT_TRUE(QFontDatabase::families().contains(QLatin1String(family))) << family;
}

TEST_F(ApplicationViewTest, WithTheControlPlaneAnsweringAFreshInstallGoesToTheCodeEntryHub) {
    ASSERT_TRUE(splashLeadsTo(QStringLiteral("/homePage"), true));
    ASSERT_EQ(navigator().stack().size(), 1u);
    EXPECT_EQ(navigator().currentArguments().toMap().value("pageUI").value<PageStatus>(), PageStatus::inputCode);
    ASSERT_TRUE(test::runUntil([&] { return slidIn("startPage"); }));
    EXPECT_TRUE(item("hub-page-status-inputCode"));
    EXPECT_TRUE(item("hub-access-code-cell-0"));
    bench.grab(QStringLiteral("codeEntryHub"));
}

TEST_F(ApplicationViewTest, WithTheControlPlaneStoppedAFreshInstallIsWelcomed) {
    const test::HeldLoopbackPort closed;
    deployment.reset();
    deployment.emplace(closed.port());
    // Refused at once: the guest-token request ends long before the 3 s do.
    ASSERT_TRUE(splashLeadsTo(QStringLiteral("/welcomeFirstPage"), false));
    EXPECT_EQ(navigator().currentArguments().toMap().value("type").value<OldType>(), OldType::NewApp);
    ASSERT_TRUE(test::runUntil([&] { return slidIn("welcomeFirstPage"); }));
    bench.grab(QStringLiteral("welcome"));
}

TEST_F(ApplicationViewTest, TheServicesOpenRoutesThroughTheTable) {
    show();
    ASSERT_TRUE(test::runUntilComplete(port().pushRoute("/welcomeFirstPage", std::nullopt)));
    EXPECT_EQ(navigator().top()->view(), QStringLiteral("WelcomeFirstPage"));
    EXPECT_TRUE(qobject_cast<WelcomeFirstLogic*>(router().find(QStringLiteral("WelcomeFirstLogic"))));

    ASSERT_TRUE(test::runUntilComplete(port().replaceAllRoutes("/nowhere", std::nullopt)));
    ASSERT_EQ(navigator().stack().size(), 1u);
    EXPECT_EQ(navigator().top()->view(), QStringLiteral("Page404"));
    QPointer<QObject> notFound = router().find(QStringLiteral("NotFoundLogic"));
    EXPECT_TRUE(qobject_cast<NotFoundLogic*>(notFound.data()));

    // A caller breaking a strict argument gets the error; the stack stays.
    const auto refused = port().pushRoute("/homePage", base::Json{{"clipboardAccessCode", 5}});
    ASSERT_TRUE(test::runUntil([&] { return refused.isCompleted(); }));
    EXPECT_TRUE(refused.hasError());
    EXPECT_EQ(navigator().stack().size(), 1u);
    EXPECT_EQ(navigator().currentName(), QStringLiteral("/nowhere"));

    ASSERT_TRUE(test::runUntilComplete(port().replaceAllRoutes("/welcomeFirstPage", std::nullopt)));
    EXPECT_FALSE(notFound) << "the controller went with its route";
}

// Quitting with the side drawer open: the owner ends the views first, and the drawer's
// controller, whose removal waits a turn after its view, goes with them, not on a later
// turn (the end's wait for the log runs one) after the drawer's registry has gone.
TEST_F(ApplicationViewTest, AnOpenSideDrawersControllerEndsWithTheViews) {
    ASSERT_TRUE(splashLeadsTo(QStringLiteral("/homePage"), true));
    ASSERT_TRUE(test::runUntil([&] { return slidIn("startPage"); }));
    QQuickItem* menu = item("hub-menu-button");
    ASSERT_TRUE(menu);
    bench.window().grabWindow();
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, menu->mapToScene({menu->width() / 2, menu->height() / 2}).toPoint());
    ASSERT_TRUE(test::runUntil([&] { return item("sideSlidePage") != nullptr; }));
    const QPointer<QObject> drawerLogic = item("sideSlidePage")->property("controller").value<QObject*>();
    ASSERT_TRUE(qobject_cast<SideSlideLogic*>(drawerLogic.data()));

    owner->tearDown();
    EXPECT_FALSE(drawerLogic);
}

TEST_F(ApplicationViewTest, ThePanOfTheGestureScopeDragsTheWindow) {
    show();
    QQuickItem* scope = item("appGestureScope");
    ASSERT_TRUE(scope);
    QJSValue panStart = scope->property("panStartAction").value<QJSValue>();
    ASSERT_TRUE(panStart.isCallable());
    windowPlugin.calls.clear();
    panStart.call();
    EXPECT_EQ(windowPlugin.calls, std::vector<std::string>{"startDragging"});
}

TEST_F(ApplicationViewTest, TheNavigationBarObserverFollowsTheDialogsLast) {
    show();
    const QColor barrier(0x80, 0, 0, 0x66);
    navigator().push(NewRoute{.name = QStringLiteral("sheet"), .kind = RouteKind::dialog, .barrierColor = barrier});
    const SystemNavigationBarOverlayObserver& observer = owner->views()->navigationBarObserver;
    ASSERT_TRUE(test::runUntil([&] { return observer.topBarrierColor() == barrier; }));
    navigator().pop();
    ASSERT_TRUE(test::runUntil([&] { return !observer.topBarrierColor().has_value(); }));
}

// Every route opened over the splash and closed again, its view slid in and out and
// gone: the QML engine warns of nothing (a warning fails the test, tests/support/
// screen_warnings.h), so no binding read a controller that went with its route.
TEST_F(ApplicationViewTest, EveryRouteOpensAndClosesWithoutAQmlWarning) {
    show();
    for (const AppPage& page : appPages()) {
        const QString name = QString::fromUtf8(page.name.data(), qsizetype(page.name.size()));
        SCOPED_TRACE(name.toStdString());
        // The arguments the strict rows require.
        const QVariant arguments = name == QStringLiteral("/deviceDetailPage")
                                       ? QVariant(QVariantMap{{"devieceModel", QVariant::fromValue(DeviceModelManual{})}})
                                       : QVariant();
        router().push(name, arguments);
        ASSERT_EQ(navigator().stack().size(), 2u);
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
        bench.window().grabWindow();
        navigator().pop();
        ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench.window().grabWindow();
    }
}

}  // namespace
}  // namespace lumvale
