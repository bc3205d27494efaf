#pragma once
// The sign-in screens offscreen: the real controllers against the control-plane stand-in
// (the sign-in fixture) under the navigator's view, with the view singletons as the
// owner provides them, stepped animations, and post-frame work after the bench
// window's frames.
#include "app/common/langs/qml_translations.h"
#include "app/widgets/view_clock.h"
#include "base/async/dispatcher.h"
#include "ox_uikit/icon_fonts.h"
#include "ox_uikit/qml_singleton.h"
#include "tests/app/pages/login/login_home/login_home_fixture.h"
#include "tests/app/widgets/app_view_styles.h"
#include "tests/support/screen_bench.h"
#include "tests/support/page_slides.h"
#include "tests/support/stepped_animations.h"
#include "tests/support/source_paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace lumvale::login_test {

class SignInScreenTest : public LoginHomeTest, protected AppViewStyles {
protected:
    SignInScreenTest() {
        language.setLanguage(u"en");
        // The hub's view and the QR scanner's work over objects these tests do not build
        // (the hub's, the camera's), so that only the sign-in screens act.
        bench.plainViews().replace(QStringLiteral("StartPage.qml"), "plainHub");
        bench.plainViews().replace(QStringLiteral("ScanQrcodePage.qml"), "plainScanner");
        afterNextFrame = [this](std::function<void()> task) { runAfterNextFrame(&bench.window(), std::move(task)); };
    }

    // A route still open holds whoever awaits it (the sign-in waits on the two-factor
    // page; a provider flow waits while the sign-in screen is open and is cancelled when
    // it closes): close every route and run what that resumes, or those waits outlive the
    // test, suspended.
    void TearDown() override {
        LoginHomeTest::TearDown();
        while (navigator_.pop()) {
        }
        base::drainPosted();
    }

    // Shows the navigator's view at `size`; the routes are opened by the test.
    void show(QSize size) {
        bench.window().resize(size);
        loadIconFonts(test::iconFontDir());
        provideStyles(bench.engine());
        provideQmlSingleton(bench.engine(), navigator_);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        const QByteArray qml = QStringLiteral("import QtQuick\nimport OxUiKit\nimport Lumvale\n"
                                              "Item { width: %1; height: %2; NavigatorView {} ToastLayer {} }")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .toUtf8();
        ASSERT_TRUE(bench.load(qml));
    }

    // Opens the account-binding page on top, as a sign-in through Apple of an address
    // that has an account (ann's) does.
    void openBindingOfAnn() {
        const OAuthPayload payload{.provider = OAuthProvider::apple, .authorizationCode = "code-1"};
        (void)router.push(QStringLiteral("/bindEmailPage"),
                          QVariantMap{{"email", "ann@b.test"},
                                      {"payload", QVariant::fromValue(payload.toMap())},
                                      {"oauthBindTicket", QString::fromStdString(
                                                              standin.plane().issueBindTicket("ann@b.test", "apple"))}});
        ASSERT_TRUE(shown(QStringLiteral("bindEmailPage")));
        finishSlide();
    }
    // Ends the navigator's slide of a page just opened, which only the stepped animations
    // move; until then the page stack takes no taps.
    void finishSlide() { ASSERT_TRUE(test::untilPagesSettled(bench.window(), animations)); }
    QQuickItem* item(const QString& name) const { return bench.item(name); }
    // The item `child` inside the item `parent` (several screens share child names).
    QQuickItem* within(const QString& parent, const QString& child) const {
        QQuickItem* holder = bench.item(parent);
        return holder ? holder->findChild<QQuickItem*>(child) : nullptr;
    }
    void tapItem(const QQuickItem* target) {
        ASSERT_TRUE(target);
        bench.tap(target);
    }
    // Waits until the item is there and visible.
    QQuickItem* shown(const QString& name) const { return bench.shownItem(name); }
    static QPoint centreOf(const QQuickItem* item) { return test::ScreenBench::centreOf(item); }
    void tap(const QString& name) {
        QQuickItem* target = shown(name);
        ASSERT_TRUE(target) << name.toStdString();
        bench.tap(target);
    }
    void typeText(const QString& text) {
        for (const QChar c : text) QTest::keyClick(&bench.window(), c.toLatin1());
    }
    // Types a character that no key carries, as an input method commits it.
    void commitText(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(bench.window().activeFocusItem(), &event);
    }
    void setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    // Runs what is due after `ms` on the clock and moves animations on as far.
    void advance(int ms) {
        (*clock).advance(base::Duration(ms));
        animations.step(ms);
    }
    QColor borderOf(const QString& name) const {
        return item(name)->property("border").value<QObject*>()->property("color").value<QColor>();
    }

    test::SteppedAnimations animations;
    test::ScreenBench bench{QSize(800, 620)};
    QmlTranslations translations{bench.engine(), library, language};
    ViewClock viewClock{*clock};
};

}  // namespace lumvale::login_test
