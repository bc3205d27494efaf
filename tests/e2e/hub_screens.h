#pragma once
// The hub's screens of an application on the stand-ins, offscreen, used as a person
// would: the code page after the splash, the code typed into the cells, the connecting
// and connected pages.
#include "app/pages/connection/hub/logic.h"
#include "tests/e2e/application_screens.h"
#include "tests/e2e/standin_application.h"

#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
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

// The hub's screens of a StandinApplication offscreen, used as a person would, on the
// test's thread.
class HubScreens : protected ApplicationScreens {
protected:
    using ApplicationScreens::ApplicationScreens;
    virtual ~HubScreens() = default;
    virtual StandinApplication& application() = 0;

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
        ASSERT_NO_FATAL_FAILURE(ApplicationScreens::showCodePage(*application().owner));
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
};

}  // namespace test
