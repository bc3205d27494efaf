/*
 * Carries one call's method name and arguments between codec and handlers.
 */
#pragma once
#include "engine/encodable_value.h"

#include <string>

namespace engine {

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

}  // namespace engine
