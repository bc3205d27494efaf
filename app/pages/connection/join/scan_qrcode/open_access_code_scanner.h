#pragma once
// Opening the scan page and waiting for the access code it produces.
#include "app/routes/app_router.h"
#include "app/widgets/after_next_frame.h"
#include "base/async/future.h"

#include <QString>

#include <optional>

namespace lumvale {

// Opens "/scanQrcodePage" as a normal page (asking for the camera when needed) and waits
// until it is closed; once the frame after that has been drawn, logs whether a code came
// back and answers it, or none for an empty or missing code. Fails only as opening the
// route fails (an argument of the wrong type cannot occur here).
// Thread rule: UI thread. The router and the scheduler must outlive the wait.
base::Future<std::optional<QString>> openAccessCodeScanner(AppRouter& router, AfterNextFrameScheduler afterNextFrame,
                                                           bool allowNativeActivity);

}  // namespace lumvale
