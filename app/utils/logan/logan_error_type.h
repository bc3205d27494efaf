#pragma once
// A readable name for the type of the exception being handled.
#include <string>

namespace lumvale {

namespace logan_error_type {

// Call only inside a catch block. The class name without namespaces or template
// arguments ("bad_alloc", "NestingTooDeep"); "unknown" when no exception is active.
std::string currentExceptionTypeName();

}  // namespace logan_error_type

}  // namespace lumvale
