/*
 * Creates the splash state when the view starts, drops it on stop, and releases the first-frame
 * gate when the artwork reports in, with or without an error.
 */
#include "app/pages/splash/splash/splash_logic.h"

namespace lumvale {

SplashLogic::SplashLogic(SplashServices services, SplashFirstFrameGate& gate, QObject* parent)
    : QObject(parent), _services(std::move(services)), _gate(gate) {}

SplashLogic::~SplashLogic() = default;

void SplashLogic::start() {
    if (_started) return;
    // stop() leaves this set, so a later start() makes no second splash.
    _started = true;
    _state = std::make_unique<SplashPageState>(_services);
}

void SplashLogic::stop() { _state.reset(); }

void SplashLogic::artworkPrepared(const QString& error) {
    if (_artworkPrepared) return;
    _artworkPrepared = true;
    if (!error.isEmpty() && _services.log.error) {
        _services.log.error("Splash: artwork preparation failed: " + error.toStdString());
    }
    _gate.release();
}

}  // namespace lumvale
