#pragma once
// How the device detail page's controller logs what went wrong: one "Device" record,
// written to the log file, with the error and the stack.
#include <exception>
#include <string>

namespace lumvale::device_detail {

std::string describe(std::exception_ptr error);
// "DeviceDetailLogic: " + prefix + error, a line break and the stack.
void logFailure(const std::string& prefix, const std::string& error);

}  // namespace lumvale::device_detail
