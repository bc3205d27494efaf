#pragma once
// The tip under the access-code cells for each code status.
#include "app/pages/connection/hub/enums.h"

#include <QString>

namespace lumvale {

struct HubAccessCodeTip {
    enum class Kind { none, spinner, text };
    Kind kind = Kind::none;
    // The text's translation key, for a text tip.
    QString key;
    // Drawn in the error colour.
    bool error = false;
    // The area's minimum height and the space above the tip.
    double minHeight = 0;
    double spacing = 0;
};

// The tip of `status` on the hub's code page, or in the add-network sheet.
HubAccessCodeTip hubAccessCodeTip(ChatCodeStatus status, bool embeddedInAddNetworkSheet);

}  // namespace lumvale
