/*
 * Asks the C++ ABI for the active exception's type, demangles its name and cuts it down to the
 * bare class name.
 */
#include "app/utils/logan/logan_error_type.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace lumvale {

namespace logan_error_type {

std::string currentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown";
    int status = 0;
    // The demangled text is allocated with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                           std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type->name();
    // Template arguments go first, as they may hold "::" themselves: "a::Box<b::Item>" becomes
    // "a::Box", then "Box".
    name = name.substr(0, name.find('<'));
    const std::size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace logan_error_type

}  // namespace lumvale
