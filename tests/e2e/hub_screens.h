#pragma once
// The hub's screens of an application on the stand-ins, offscreen, used as a person
// would: the code page after the splash, the code typed into the cells, the connecting
// and connected pages.
#include "app/pages/connection/hub/logic.h"
#include "app/provider/application_owner.h"
#include "tests/e2e/standin_application.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"
#include "tests/support/stepped_animations.h"

#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>

namespace test {

using namespace lumvale;

// The client's exit-address lookups asked of the given stand-ins while this lives.
class PublicAddressDeployment {
public:
    explicit PublicAddressDeployment(const std::array<std::string, 3>& hosts) {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.publicAddressHosts = hosts;
        _previous = DeploymentSettings::install(std::move(settings));
    }
    ~PublicAddressDeployment() { DeploymentSettings::install(std::move(_previous)); }
    PublicAddressDeployment(const PublicAddressDeployment&) = delete;
    PublicAddressDeployment& operator=(const PublicAddressDeployment&) = delete;

private:
    DeploymentSettings _previous;
};

// The hub's screens of an `Application` (a HeadlessApplication) offscreen, used as a
// person would: items found by name as drawn, taps at their middle, and waits during
// which the screens' animations move on in steps or on real time. The hub's state for a
// failure's message (and so typeCode and untilConnected) needs the control plane in
// process: a StandinApplication.
//
// Thread rule: the test's thread. The application must outlive the view's use.
template <class Application = StandinApplication>
class HubScreens {
protected:
    // With `steppedAnimations`, every animation of the screens runs on the steps `until`
    // takes; else on real time, as a person sees them.
    explicit HubScreens(bool steppedAnimations = true) {
        if (steppedAnimations) animations.emplace();
    }

    QQuickItem* item(const char* name) { return drawnItem(bench.window().contentItem(), QString::fromLatin1(name)); }
    // A click at the middle of `target` as last laid out: a frame is drawn first, so that
    // the layouts the last changes asked for are in place.
    void tap(QQuickItem* target) {
        bench.window().grabWindow();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Runs until `predicate` holds, the screens' animations moving on meanwhile.
    template <class Predicate>
    bool until(Predicate predicate, std::chrono::milliseconds limit = kSafetyLimit) {
        return runUntil(
            [&] {
                if (animations) animations->step(16);
                return predicate();
            },
            limit);
    }
    // Waits until no page slides, the animations moving on meanwhile.
    bool pagesSettled() { return untilPagesSettled(bench.window(), animations ? &*animations : nullptr); }
    QString text(const char* name) {
        QQuickItem* shown = item(name);
        return shown ? shown->property("text").toString() : QStringLiteral("<not shown>");
    }

    virtual ~HubScreens() = default;
    virtual Application& application() = 0;

    HubStartController* hub() {
        return qobject_cast<HubStartController*>(
            application().owner->views()->appRouter.find(QString::fromLatin1(kStartLogicRegistration)));
    }
    bool hubShows(VpnConnectStatus status) { return hub() && hub()->vpnStatus() == status; }
    // What the hub's controller holds, for a failure's message.
    std::string hubState() {
        HubStartController* controller = hub();
        if (!controller) return "no hub";
        std::ostringstream out;
        out << "typed " << controller->typedAccessCode().size() << " characters, focus " << controller->focusedCodeCell()
            << ", page " << int(controller->pageStatus()) << ", status " << int(controller->vpnStatus()) << ", chat "
            << int(controller->chatStatus()) << ", access " << application().standin.requestsTo(kAccessPath).size()
            << ", connect " << application().standin.requestsTo(kConnectPath).size();
        return out.str();
    }

    // The application view, once the splash's 3 s are over and the code page has slid in.
    void showCodePage() {
        ApplicationOwner& owner = *application().owner;
        owner.buildViews(bench.engine(), bench.window(),
                         DesktopHost{.windowManager = &windowPlugin,
                                     .assetsPath = test::buildDir() + QStringLiteral("/data/assets")});
        QQuickItem* host = bench.load("import QtQuick\nItem { width: 800; height: 620 }");
        ASSERT_TRUE(host);
        ASSERT_TRUE(runUntilComplete(owner.start()));
        ASSERT_TRUE(owner.showApplicationView(*host));
        ASSERT_TRUE(until([&] { return item("hub-access-code-cell-0") != nullptr; }));
        ASSERT_TRUE(pagesSettled());
        bench.grab(QStringLiteral("codePage"));
    }

    // Types `code` in lower case into the cells, the first one tapped first.
    void typeCode(const std::string& code) {
        tap(item("hub-access-code-cell-0"));
        ASSERT_TRUE(until([&] { return item("hub-access-code-cell-0")->hasActiveFocus(); })) << hubState();
        EXPECT_EQ(hub()->focusedCodeCell(), 0);
        for (const char c : lowerCase(code)) {
            QTest::keyClick(&bench.window(), c);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(hub()->typedAccessCode().toStdString(), code);
    }

    // The connecting page, grabbed once it has faded in if the connection takes that
    // long, and then the connected one with its ring.
    void untilConnected(std::chrono::milliseconds limit = kSafetyLimit) {
        bool sawConnecting = false;
        bool grabbedConnecting = false;
        ASSERT_TRUE(until(
            [&] {
                if (hubShows(VpnConnectStatus::connecting) && item("hub-connecting-content")) {
                    sawConnecting = true;
                    QQuickItem* page = item("hub-page-status-connecting");
                    if (!grabbedConnecting && page && page->opacity() == 1) {
                        bench.grab(QStringLiteral("connecting"));
                        grabbedConnecting = true;
                    }
                }
                return hubShows(VpnConnectStatus::connected) && item("dual-ring-tap-target");
            },
            limit))
            << hubState();
        EXPECT_TRUE(sawConnecting);
    }

    ScreenBench bench{QSize(800, 620)};
    // Made before the view loads, if at all.
    std::optional<SteppedAnimations> animations;
    RecordingWindowPlugin windowPlugin;
};

}  // namespace test
