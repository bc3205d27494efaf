#pragma once
// What the advanced-settings page reads and calls of the hub's controller: the access
// mode in force, the one being applied, the change itself, and word of either changing;
// and the hub's controller in that role.
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/storage/stores/access_mode_util.h"
#include "base/async/future.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace lumvale {

class AppNavigator;

// Thread rule: UI thread.
class HubAccessModeSwitch {
public:
    virtual ~HubAccessModeSwitch() = default;

    virtual AccessMode accessMode() const = 0;
    // The mode being applied right now; none while no change runs.
    virtual std::optional<AccessMode> accessModeUpdatingTarget() const = 0;
    // Ignored when equal to the mode in force or while a change runs; a refusal is the
    // hub's to tell.
    virtual base::Future<void> updateAccessMode(AccessMode mode) = 0;
    // Calls `changed` whenever the mode or the target changes, until `context` goes.
    virtual void followAccessMode(QObject* context, std::function<void()> changed) = 0;
};

// The hub's controller in that role. Once the hub's route has gone it reads full access
// with no change running, and a change does nothing. Thread rule: UI thread.
class HubStartAccessModes final : public HubAccessModeSwitch {
public:
    explicit HubStartAccessModes(HubStartController& hub) : _hub(&hub) {}

    // The hub's controller registered on `navigator`, or none.
    static std::unique_ptr<HubAccessModeSwitch> find(const AppNavigator& navigator);

    AccessMode accessMode() const override { return _hub ? _hub->accessMode() : AccessMode::fullAccess; }
    std::optional<AccessMode> accessModeUpdatingTarget() const override {
        return _hub ? _hub->accessModeUpdatingTarget() : std::nullopt;
    }
    base::Future<void> updateAccessMode(AccessMode mode) override;
    void followAccessMode(QObject* context, std::function<void()> changed) override;

private:
    QPointer<HubStartController> _hub;
};

}  // namespace lumvale
