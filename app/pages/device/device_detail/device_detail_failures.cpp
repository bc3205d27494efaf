/*
 * Builds the log record for a failure on the device detail page; the stack in it is that of the
 * logging call, not of the place that threw.
 */
#include "app/pages/device/device_detail/device_detail_failures.h"

#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "base/async/uncaught.h"

namespace lumvale::device_detail {

std::string describe(std::exception_ptr error) { return std::string(base::describeException(error)); }

void logFailure(const std::string& prefix, const std::string& error) {
    Logan::error("DeviceDetailLogic: " + prefix + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 "Device", true);
}

}  // namespace lumvale::device_detail
