#pragma once
// The error of bytes that are not a valid message of the standard encoding.
#include <stdexcept>
#include <string>

namespace engine {

class CodecError : public std::runtime_error {
public:
    explicit CodecError(const std::string& what) : std::runtime_error("Message corrupted: " + what) {}
};

}  // namespace engine
