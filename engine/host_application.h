#pragma once
// The host's application object. Every event delivery can be wrapped by a
// guard the application installs (its crash reporter), so an exception thrown
// from a slot or an event handler is recorded instead of ending the process.
#include <QApplication>

#include <functional>

namespace engine {

// Runs `deliver` and returns its result; may record an exception from it.
using EventDeliveryGuard = std::function<bool(const std::function<bool()>& deliver)>;

class HostApplication final : public QApplication {
public:
    HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    void setDeliveryGuard(EventDeliveryGuard guard) { _guard = std::move(guard); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    EventDeliveryGuard _guard;
};

}  // namespace engine
