#pragma once
// Whether the platform asks applications to disable their animations (Qt has no query
// for it): Windows' client-area animation switch, or the Linux desktop's animation
// setting. Views read it when an animation starts, so a change applies to the next one.
#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>

namespace lumvale {

// Thread rule: UI thread. Not guaranteed: a change made while an animation runs does
// not stop that animation.
class ReducedMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool animationsDisabled READ animationsDisabled)

public:
    using QObject::QObject;
    virtual bool animationsDisabled() const = 0;
};

// The platform's source. Linux: "LUMVALE_REDUCED_MOTION" ("1" or "0") when set, else
// the desktop's GTK setting "gtk-enable-animations"; Windows: SPI_GETCLIENTAREAANIMATION.
std::unique_ptr<ReducedMotion> makeReducedMotion();

// The "gtk-enable-animations" value of a GTK settings file's [Settings] group: true
// when it disables animations, false when it enables them, none when it says nothing.
std::optional<bool> gtkSettingsDisableAnimations(const QByteArray& settingsFile);

}  // namespace lumvale
