#pragma once
// The splash route's controller: its view starts the splash when it shows and ends it
// when it goes, and reports when the artwork's logo has loaded.
#include "app/pages/splash/splash/splash_first_frame_gate.h"
#include "app/pages/splash/splash/splash_page_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lumvale {

// Thread rule: UI thread. Deleted with its route, which ends a running splash without
// navigating.
class SplashLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")

public:
    static constexpr const char* kLogoPath = "asset/png/icons/splash_brand_logo.png";

    SplashLogic(SplashServices services, SplashFirstFrameGate& gate, QObject* parent = nullptr);
    ~SplashLogic() override;

    // Once, when the splash view shows.
    Q_INVOKABLE void start();
    // When the splash view goes: no navigation happens afterwards.
    Q_INVOKABLE void stop();
    // The logo has loaded, or failed to with `error`; either way the first frame may show.
    Q_INVOKABLE void artworkPrepared(const QString& error = {});

    const SplashPageState* state() const { return _state.get(); }

private:
    SplashServices _services;
    SplashFirstFrameGate& _gate;
    std::unique_ptr<SplashPageState> _state;
    bool _started = false;
    bool _artworkPrepared = false;
};

}  // namespace lumvale
