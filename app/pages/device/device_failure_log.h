#pragma once
// How the device pages' controllers log what went wrong: one "Device" record, written
// to the log file, with the controller's name, the error and the stack.
#include <exception>
#include <string>
#include <string_view>

namespace lumvale::device_failure {

std::string describe(std::exception_ptr error);
// `owner` + ": " + prefix + error, a line break and the stack.
void log(std::string_view owner, const std::string& prefix, const std::string& error);

// `log` for one controller.
struct Logger {
    std::string_view owner;
    void operator()(const std::string& prefix, const std::string& error) const { log(owner, prefix, error); }
};

}  // namespace lumvale::device_failure
