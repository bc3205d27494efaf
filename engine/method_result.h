#pragma once
// The answer to one method call, given by the side that handles the call.
// A handler answers each call exactly once: with a value, an error, or "not
// implemented".
#include "engine/encodable_value.h"
#include "engine/method_call.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class MethodResult {
public:
    virtual ~MethodResult() = default;
    virtual void success(const EncodableValue& result = EncodableValue()) = 0;
    virtual void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
                       const EncodableValue& details = EncodableValue()) = 0;
    virtual void notImplemented() = 0;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

}  // namespace engine
