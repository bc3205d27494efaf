#pragma once
// What the advanced-settings page reads and calls of the hub's controller: the access
// mode in force, the one being applied, the change itself, and word of either changing.
#include "app/storage/stores/access_mode_util.h"
#include "base/async/future.h"

#include <QObject>

#include <functional>
#include <optional>

namespace lumvale {

// Thread rule: UI thread.
class HubAccessModeSwitch {
public:
    virtual ~HubAccessModeSwitch() = default;

    virtual AccessMode accessMode() const = 0;
    // The mode being applied right now; none while no change runs.
    virtual const std::optional<AccessMode>& accessModeUpdatingTarget() const = 0;
    // Ignored when equal to the mode in force or while a change runs; a refusal is the
    // hub's to tell.
    virtual base::Future<void> updateAccessMode(AccessMode mode) = 0;
    // Calls `changed` whenever the mode or the target changes, until `context` goes.
    virtual void followAccessMode(QObject* context, std::function<void()> changed) = 0;
};

}  // namespace lumvale
