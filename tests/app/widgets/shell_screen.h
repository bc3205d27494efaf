#pragma once
// A screen bench with the shell's objects as the owner builds them: the navigator, the
// toast facade on a fake clock (told of route changes), the translations, and the
// navigator's view with the toast layer above it.
#include "app/common/langs/current_language.h"
#include "app/common/langs/qml_translations.h"
#include "app/common/langs/translation_library.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "app/widgets/view_clock.h"
#include "base/async/fake_clock.h"
#include "tests/app/widgets/widget_screen.h"
#include "tests/support/stepped_animations.h"

#include <QTemporaryDir>

namespace lumvale {

class ShellScreenTest : public WidgetScreenTest {
protected:
    ShellScreenTest() {
        bench.window().resize(400, 600);
        navigator.addObserver(toast);
    }

    // The shell with `page` (QML, importing QtQuick and Lumvale) beneath it, as the bottom route.
    QQuickItem* loadShell(const QByteArray& page = "Rectangle { color: \"white\" }") {
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        NewRoute bottom{.name = QStringLiteral("/first"), .view = viewUrl(page)};
        navigator.push(std::move(bottom));
        return load("Item { width: 400; height: 600; NavigatorView {} ToastLayer {} }");
    }

    // A view file holding `body`; route views take the route's controller.
    QString viewUrl(const QByteArray& body) {
        const QString path = views.filePath(QStringLiteral("View%1.qml").arg(++_views));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("import QtQuick\nimport Lumvale\n" + body.left(body.indexOf('{') + 1) +
                   " property QtObject controller\n" + body.mid(body.indexOf('{') + 1));
        file.close();
        return QUrl::fromLocalFile(path).toString();
    }

    // Runs what is due after `ms` on the clock and moves animations on as far.
    void advance(int ms) {
        clock.advance(base::Duration(ms));
        animations.step(ms);
    }

    base::FakeClock clock;
    test::SteppedAnimations animations;
    CurrentLanguage language;
    TranslationLibrary texts{language};
    QmlTranslations translations{bench.engine(), texts, language};
    AppNavigator navigator;
    AppToast toast{clock, texts};
    ViewClock viewClock{clock};
    QTemporaryDir views;

private:
    int _views = 0;
};

}  // namespace lumvale
