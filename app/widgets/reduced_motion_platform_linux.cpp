#include "app/widgets/reduced_motion.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lumvale {

namespace {

// The desktop's setting as GTK applications read it: the user's settings file, then
// the system's. A test sets "LUMVALE_REDUCED_MOTION" to decide without a desktop.
class LinuxReducedMotion final : public ReducedMotion {
public:
    bool animationsDisabled() const override {
        const QByteArray forced = qgetenv("LUMVALE_REDUCED_MOTION");
        if (forced == "1") return true;
        if (forced == "0") return false;
        QStringList files;
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty()) files << config + QStringLiteral("/gtk-3.0/settings.ini") << config + QStringLiteral("/gtk-4.0/settings.ini");
        files << QStringLiteral("/etc/gtk-3.0/settings.ini");
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            if (const std::optional<bool> disabled = gtkSettingsDisableAnimations(file.read(64 * 1024))) return *disabled;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<ReducedMotion> makeReducedMotion() { return std::make_unique<LinuxReducedMotion>(); }

}  // namespace lumvale
