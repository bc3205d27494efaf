#pragma once
// Whether the operating system shows dark or light windows.
#include <QObject>

namespace lumvale {

// Thread rule: UI thread. Reports what the system says; it does not guess when the
// system says nothing (light then).
class SystemBrightness : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isDark() const = 0;

signals:
    void changed();
};

// Linux: the lightness of the platform's window colour, read before the application
// sets a palette of its own.
class PaletteSystemBrightness : public SystemBrightness {
    Q_OBJECT

public:
    explicit PaletteSystemBrightness(QObject* parent = nullptr);
    bool isDark() const override { return _dark; }

private:
    bool _dark = false;
};

}  // namespace lumvale
