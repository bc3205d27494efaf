#pragma once
// Where the binding code is: the shared information sheet with the device picture.
#include "base/async/future.h"

namespace lumvale {

class InfoBottomSheet;
class TranslationPort;

// Thread rule: UI thread.
class BindingCodeHelpSheet {
public:
    static constexpr double imageHeight = 170;

    // Completes once the sheet has closed.
    static base::Future<void> show(InfoBottomSheet& sheets, const TranslationPort& texts);
};

}  // namespace lumvale
