// The shared view objects as views reach them, and their end.
#include "app/provider/view_objects.h"

#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/common/qml_engine.h"
#include "base/async/fake_clock.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumvale {
namespace {

TEST(ViewObjectsTest, ViewsReachTheOwnersObjectsAndTheLifecycleEndsDetached) {
    QQmlEngine engine;
    prepareQmlEngine(engine);
    QWindow window;
    CurrentLanguage language;
    TranslationLibrary texts(language);
    base::FakeClock clock;
    auto views = std::make_unique<ViewObjects>(engine, window, texts, language, clock);

    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Lumvale
        QtObject {
            property QtObject styles: VantoButtonStyle
            property QtObject permissions: PermissionUtil
            property QtObject lifecycle: AppLifecycle
            property QtObject navigator: AppNavigator
            property QtObject toast: AppToast
        }
    )",
                      QUrl(QStringLiteral("qrc:/view_objects_test/View.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(view->property("styles").value<QObject*>(), &views->buttonStyles);
    EXPECT_EQ(view->property("permissions").value<QObject*>(), &views->permissions);
    EXPECT_EQ(view->property("lifecycle").value<QObject*>(), &views->lifecycle);
    EXPECT_EQ(view->property("navigator").value<QObject*>(), &views->navigator);
    EXPECT_EQ(view->property("toast").value<QObject*>(), &views->toast);
    view.reset();

    std::optional<AppLifecycleState::Value> last;
    QObject::connect(&views->lifecycle, &AppLifecycle::stateChanged,
                     [&last](AppLifecycleState::Value state) { last = state; });
    views.reset();
    EXPECT_EQ(last, AppLifecycleState::detached);
}

}  // namespace
}  // namespace lumvale
