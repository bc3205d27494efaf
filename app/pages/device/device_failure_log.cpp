#include "app/pages/device/device_failure_log.h"

#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "base/async/uncaught.h"

namespace lumvale::device_failure {

std::string describe(std::exception_ptr error) { return std::string(base::describeException(error)); }

void log(std::string_view owner, const std::string& prefix, const std::string& error) {
    Logan::error(std::string(owner) + ": " + prefix + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 "Device", true);
}

}  // namespace lumvale::device_failure
