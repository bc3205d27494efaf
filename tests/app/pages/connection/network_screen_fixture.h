#pragma once
// Screens over the real network controller: the session coordinator on the control-plane
// and tunnel plug-in stand-ins (fake clock), with the shell the owner builds around the
// views (navigator, toasts, alerts, translations, the kit's and the theme's singletons) on
// an offscreen screen bench whose animations step with the clock.
#include "app/common/langs/current_language.h"
#include "app/common/langs/qml_translations.h"
#include "app/common/langs/translation_library.h"
#include "app/controller/network_controller.h"
#include "app/provider/translation_library_port.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "app/widgets/view_clock.h"
#include "ox_uikit/icon_fonts.h"
#include "tests/app/network/session/network_session_fixture.h"
#include "tests/app/widgets/app_view_styles.h"
#include "tests/support/screen_bench.h"
#include "tests/support/page_slides.h"
#include "tests/support/stepped_animations.h"
#include "tests/support/source_paths.h"

#include <QCoreApplication>
#include <QTest>

namespace test {

class NetworkScreenTest : public NetworkSessionCoordinatorTest, protected AppViewStyles {
protected:
    NetworkScreenTest() {
        services.holdGuestToken();
        navigator.addObserver(toast);
    }
    ~NetworkScreenTest() override {
        // The views go before the objects they draw.
        bench.window().setVisible(false);
    }

    // The navigator's view with the toast layer above it, `size` large.
    QQuickItem* loadShell(QSize size) {
        loadIconFonts(test::iconFontDir());
        bench.window().resize(size);
        QQmlEngine& engine = bench.engine();
        provideStyles(engine);
        provideQmlSingleton(engine, navigator);
        provideQmlSingleton(engine, toast);
        provideQmlSingleton(engine, language);
        provideQmlSingleton(engine, viewClock);
        return bench.load(QStringLiteral("import QtQuick\nimport OxUiKit\nimport Lumvale\n"
                                         "Item { width: %1; height: %2; NavigatorView {} ToastLayer {} }")
                              .arg(size.width())
                              .arg(size.height())
                              .toUtf8());
    }
    // Runs what is due after `ms` on the clock and moves animations on as far.
    void advance(int ms) {
        clock.advance(base::Duration(ms));
        animations.step(ms);
    }
    // Delivers the calls queued so far (a page leaving, a route closing), the clock and
    // the animations standing still: what is not queued by now does not happen now.
    static void runQueued() { QCoreApplication::sendPostedEvents(); }
    // Steps the animations, the clock standing still, until the pages' slides have ended.
    bool untilPagesSettled() { return test::untilPagesSettled(bench.window(), animations); }
    // Moves the clock in 50 ms steps until `done` holds.
    template <class Predicate>
    bool drainUntil(Predicate done) {
        return runUntil([&] {
            if (done()) return true;
            advance(50);
            return done();
        });
    }
    static QPoint centreOf(const QQuickItem* item) { return ScreenBench::centreOf(item); }
    void click(const QString& objectName) {
        QQuickItem* item = bench.item(objectName);
        ASSERT_TRUE(item) << objectName.toStdString();
        bench.tap(item);
    }

    NetworkController network{services.app.networkProvider, coordinator};

    test::SteppedAnimations animations;
    CurrentLanguage language;
    TranslationLibrary texts{language};
    TranslationLibraryPort textPort{texts};
    test::ScreenBench bench{QSize(800, 620)};
    QmlTranslations translations{bench.engine(), texts, language};
    AppNavigator navigator;
    AppToast toast{clock, texts};
    ViewClock viewClock{clock};
    OxAlertDialog alerts{navigator, clock};
};

}  // namespace test
