// The ready account of the stand-ins as scripts/run.sh starts them with --two-step
// (scripts/standins.sh), used the way run.sh tells a person to: the application's owner
// as the entry builds it, on the deployment file the stand-ins wrote, with its view
// offscreen, signs in through the menu's sign-in with the printed address and password,
// picks the e-mail code on the two-factor page and types the code read from the printed
// mailbox file into its cells. Signed in, the menu shows the account, and its device list
// holds the bound device with the product picture the stand-in serves, whose detail opens
// and shows its MAC in pairs. Time is the real clock's; animations run on stepped time so
// that page slides end before a tap.
#include "app/configs/local_deployment.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/hub_screens.h"
#include "tests/e2e/standin_application.h"
#include "tests/e2e/standins_run.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace test {
namespace {

using namespace std::chrono_literals;

class ReadyAccountSignIn : public ::testing::Test, protected HubScreens<HeadlessApplication> {
protected:
    HeadlessApplication& application() override { return *app; }

    void SetUp() override {
        const QString deployment = standins.start({QStringLiteral("--two-step")});
        if (HasFailure()) return;
        ASSERT_NO_THROW(lumvale::installLocalDeployment(lumvale::readLocalDeployment(deployment, previousSettings)));
        app = std::make_unique<HeadlessApplication>(engine);
    }
    void TearDown() override {
        app.reset();
        lumvale::DeploymentSettings::install(previousSettings);
        QSslConfiguration::setDefaultConfiguration(previousTls);
    }

    // Waits for the item named `name` and for the pages to stop sliding.
    bool settledOn(const char* name) {
        return until([&] { return item(name) != nullptr; }) && pagesSettled();
    }
    // Taps the input named `name` and types `text` into it, a key at a time.
    void typeInto(const char* name, const QString& text) {
        tap(item(name));
        ASSERT_TRUE(until([&] { return item(name)->hasActiveFocus(); })) << name;
        for (const QChar c : text) QTest::keyClick(&bench.window(), c.toLatin1());
        EXPECT_EQ(item(name)->property("text").toString(), text) << name;
    }
    // The code of the latest two-factor mail to `address` in the mailbox file; "" for none.
    static QString mailedCode(const QString& mailbox, const QString& address) {
        QFile file(mailbox);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray prefix = "mail to " + address.toUtf8() + " (twoFactor): ";
        QString code;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(prefix)) code = QString::fromUtf8(line.mid(prefix.size()));
        }
        return code;
    }

    const lumvale::DeploymentSettings previousSettings = lumvale::DeploymentSettings::current();
    const QSslConfiguration previousTls = QSslConfiguration::defaultConfiguration();
    StandinsRun standins;
    lumvale::standin::EngineStandin engine;
    std::unique_ptr<HeadlessApplication> app;
};

TEST_F(ReadyAccountSignIn, ThePrintedAccountSignsInWithTheCodeFromTheMailboxFile) {
    const QRegularExpressionMatch account =
        QRegularExpression(QStringLiteral("^(\\S+) password (\\S+), bound device: (.+)$"))
            .match(standins.printed(QStringLiteral("ready account: ")));
    ASSERT_TRUE(account.hasMatch()) << standins.printed(QStringLiteral("ready account: ")).toStdString();
    const QString email = account.captured(1);
    const QString mailbox = standins.printed(QStringLiteral("mailbox: "));
    ASSERT_TRUE(mailbox.startsWith(standins.folder())) << mailbox.toStdString();

    ASSERT_NO_FATAL_FAILURE(showCodePage());
    tap(item("hub-menu-button"));
    // The drawer slides in from the left: until it is in, its items are drawn left of
    // where they stop (at first outside the window), and a tap there misses them.
    ASSERT_TRUE(until([&] {
        QQuickItem* drawer = item("hub-side-drawer");
        return drawer && drawer->property("progress").toReal() == 1;
    }));
    tap(item("sideSlideSignIn"));
    ASSERT_TRUE(settledOn("loginUserNameInput"));
    ASSERT_NO_FATAL_FAILURE(typeInto("loginUserNameInput", email));
    ASSERT_NO_FATAL_FAILURE(typeInto("loginPasswordInput", account.captured(2)));
    bench.grab(QStringLiteral("signIn"));
    tap(item("login_submit_button"));

    ASSERT_TRUE(settledOn("twoFactorTabEmail"));
    EXPECT_EQ(mailedCode(mailbox, email), QString()) << "nothing is mailed before the user asks";
    tap(item("twoFactorTabEmail"));
    ASSERT_TRUE(until([&] { return item("twoFactorResend")->opacity() == 1; }));
    tap(item("twoFactorResend"));
    QString code;
    ASSERT_TRUE(until([&] { return !(code = mailedCode(mailbox, email)).isEmpty(); }));
    ASSERT_EQ(code.size(), 6) << code.toStdString();
    bench.grab(QStringLiteral("twoFactor"));
    tap(item("twoFactorCell0"));
    ASSERT_TRUE(until([&] { return item("twoFactorCellInput0")->hasActiveFocus(); }));
    for (const QChar digit : code) {
        QTest::keyClick(&bench.window(), digit.toLatin1());
        QCoreApplication::processEvents();
    }

    // Signed in, the pages close back to the menu, which names the account.
    ASSERT_TRUE(until([&] { return text("sideSlideEmail") == email && !item("twoFactorAuthPage"); }, 60s))
        << text("sideSlideEmail").toStdString();
    ASSERT_TRUE(pagesSettled());
    bench.grab(QStringLiteral("menuSignedIn"));

    // The menu opens the device list once it has counted the account's devices (with
    // none counted yet it opens the binding code page): a person sees the count first.
    ASSERT_TRUE(until([&] { return text("sideSlideDevicesTitle").endsWith(QStringLiteral("(1)")); }))
        << text("sideSlideDevicesTitle").toStdString();
    tap(item("sideSlideDevicesCard"));
    ASSERT_TRUE(settledOn("device-list-card-0"));
    ASSERT_TRUE(until([&] { return text("device-list-name-0") == account.captured(3); }))
        << text("device-list-name-0").toStdString();
    EXPECT_TRUE(until([&] { return item("device-list-logo-0")->property("showsPicture").toBool(); }))
        << "the product picture, not the default one";
    bench.grab(QStringLiteral("deviceList"));
    tap(item("device-list-card-0"));
    ASSERT_TRUE(settledOn("deviceDetailPage"));
    ASSERT_TRUE(until([&] { return item("deviceDetailLoading") == nullptr || !item("deviceDetailLoading")->isVisible(); }));
    // Taps reach the content once its requests are over.
    ASSERT_TRUE(until([&] { return !item("deviceDetailPage")->property("requesting").toBool(); }));
    tap(item("device-basic-info-header"));
    EXPECT_TRUE(until([&] { return text("device-basic-info-mac-value") == QStringLiteral("02:4C:56:00:00:01"); }))
        << text("device-basic-info-mac-value").toStdString();
    bench.grab(QStringLiteral("deviceDetail"));
    app->plugin.forgetUnanswered();
}

}  // namespace
}  // namespace test
