#pragma once
// Which theme the application uses: the system's, the light or the dark one.
#include "app/theme/app_theme.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

class SettingsStore;
class SystemBrightness;

// The theme mode (light at construction, then what the settings stored) and the
// application theme it applies: in `system` mode the system's brightness picks light or
// dark, while `isDarkMode` stays false. Thread rule: UI thread. It never writes the
// stored mode.
class ThemeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY modeChanged)
    Q_PROPERTY(lumvale::AppTheme theme READ theme NOTIFY themeChanged)

public:
    // In the stored order: 0 system, 1 light, 2 dark.
    enum class Mode { system, light, dark };
    Q_ENUM(Mode)

    explicit ThemeController(SystemBrightness& systemBrightness, QObject* parent = nullptr);

    // Takes the mode from the stored index (any index outside 0 to 2 gives light);
    // without storage the mode stays light.
    void onInit(const SettingsStore* settings);

    Mode mode() const { return _mode; }
    bool isDarkMode() const { return _mode == Mode::dark; }
    // The theme in use: dark for `dark`, and for `system` when the system is dark.
    AppTheme theme() const;

signals:
    void modeChanged();
    void themeChanged();

private:
    void setMode(Mode mode);

    SystemBrightness& _systemBrightness;
    Mode _mode = Mode::light;
};

struct ThemeControllerQml {
    Q_GADGET
    QML_FOREIGN(lumvale::ThemeController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ThemeController)

public:
    static ThemeController* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<ThemeController>(engine);
    }
};

}  // namespace lumvale
