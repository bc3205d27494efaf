#pragma once
// The account pages on their routes: the real controllers against the control-plane
// stand-in over TLS (which mails its codes to its mailbox), with the real navigator, the
// user controller over stores in memory, the toast layer, the alert dialogs, the side
// drawer's registry and the fake clock, drawn on the sign-in screens' bench. The page
// below the account pages is an empty "/homePage".
#include "app/pages/personal/accounts/accounts_logic.h"
#include "app/pages/personal/delete_account/delete_account_logic.h"
#include "app/pages/personal/edit_email/edit_email_logic.h"
#include "app/pages/personal/edit_name/edit_name_logic.h"
#include "app/pages/personal/side_slide/side_slide_registry.h"
#include "tests/app/pages/login/sign_in_screen_fixture.h"

namespace lumvale::account_test {

using login_test::Stack;
using namespace std::chrono_literals;

inline constexpr const char* kUserInfoPath = "/cloud-basic/cloud/v2/user";
inline constexpr const char* kRenamePath = "/cloud-basic/cloud/v3/auth/user";
inline constexpr const char* kCurrentSendPath = "/cloud-api/cloud/user/original/send";
inline constexpr const char* kCurrentCheckPath = "/cloud-api/cloud/user/original/email";
inline constexpr const char* kNewSendPath = "/cloud-api/cloud/user/send";
inline constexpr const char* kNewCheckPath = "/cloud-api/cloud/user/email";
inline constexpr const char* kDeleteMailPath = "/cloud-api/cloud/user/delete/send-email";

class AccountPagesTest : public login_test::SignInScreenTest {
protected:
    AccountPagesTest() {
        // "ann" (with a password) comes from the sign-in fixture.
        standin.plane().addAccount({.id = "u-2", .username = "bob", .email = "bob@b.test", .password = ""});
        standin.plane().addAccount({.id = "u-3", .username = "carl", .email = "", .password = "pa55-word-x"});
    }

    void TearDown() override {
        settleUserWrites();
        LoginHomeTest::TearDown();
    }

    // Signs `username` in on the stand-in, stores its token and holds its record, as the
    // sign-in's success path does.
    void signInAs(const std::string& username) {
        const std::string token = standin.plane().signIn(username);
        test::await(storage->auth().saveUserToken(token));
        const CloudService::Response reply = test::await(app.cloud.getUserInfo());
        ASSERT_TRUE(reply.successed()) << reply.msg;
        users.updateUserInfo(User::fromJson(*reply.data));
        settleUserWrites();
    }
    // Waits for the user controller's profile writes, which it does not wait for itself:
    // a later write of the same key waits for the earlier ones.
    void settleUserWrites() { ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserInfo(users.user()))); }

    // Opens `route` over an empty "/homePage" (and the routes in `between`); completes
    // with the route's result. Tests open their first pages before the view shows, so
    // that those pages do not slide in.
    base::Future<QVariant> open(const QString& route, const QVariant& arguments = {}, const QStringList& between = {}) {
        navigator_.pushAndRemoveAll(NewRoute{.name = QStringLiteral("/homePage")});
        for (const QString& name : between) (void)pages.push(name);
        return pages.push(route, arguments);
    }
    template <class Logic>
    Logic* controller() const {
        return qobject_cast<Logic*>(pages.find(QString::fromLatin1(Logic::kRegistration)));
    }
    // The request, if any, that the account page's opening refresh sent has been answered.
    void waitForOpeningRefresh(AccountsLogic& logic) {
        ASSERT_TRUE(test::runUntil([&] { return !logic.isRefreshingUserInfo(); }));
    }
    std::string mailedCode(const std::string& address, const char* kind) {
        return standin.plane().mailbox().latestCode(address, kind).value_or("<none>");
    }
    bool shownNow(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Waits until the page item `name` shows, then lets its slide end, so that taps land
    // where its items come to rest.
    void settle(const QString& name) {
        ASSERT_TRUE(test::runUntil([&] { return shownNow(name); })) << name.toStdString();
        animations.step(400);
    }

    SideSlideRegistry drawer{SideSlideRegistry::Services{.users = &users,
                                                         .storage = storage.get(),
                                                         .cloud = &app.cloud,
                                                         .device = &app.device,
                                                         .clock = *clock},
                             SideSlideOperations{.updateStatusChecker = [] { return base::Future<bool>::value(false); }}};
    AccountsServices accountsServices{.users = &users,
                                      .storage = storage.get(),
                                      .cloud = app.cloud,
                                      .router = pages,
                                      .alerts = alerts,
                                      .texts = textPort};
    EditEmailServices emailServices{
        .users = &users, .cloud = app.cloud, .router = pages, .toasts = toast, .texts = textPort, .clock = *clock};
    EditNameServices nameServices{.users = &users, .cloud = app.cloud, .router = pages, .toasts = toast, .texts = textPort};
    DeleteAccountServices deleteServices{.users = &users,
                                         .cloud = app.cloud,
                                         .router = pages,
                                         .toasts = toast,
                                         .texts = textPort,
                                         .drawer = drawer};
    // The routes as the owner binds them.
    AppRouter pages{navigator_,
                    {{QStringLiteral("AccountsLogic"),
                      [this](const QVariant&) {
                          auto made = std::make_unique<AccountsLogic>(accountsServices);
                          made->onInit();
                          return made;
                      }},
                     {QStringLiteral("EditEmailLogic"),
                      [this](const QVariant& arguments) {
                          auto made = std::make_unique<EditEmailLogic>(emailServices, arguments);
                          made->onInit();
                          return made;
                      }},
                     {QStringLiteral("EditNameLogic"),
                      [this](const QVariant&) { return std::make_unique<EditNameLogic>(nameServices); }},
                     {QStringLiteral("DeleteAccountLogic"),
                      [this](const QVariant&) { return std::make_unique<DeleteAccountLogic>(deleteServices); }}},
                    [] { return 800.0; }};
};

}  // namespace lumvale::account_test
