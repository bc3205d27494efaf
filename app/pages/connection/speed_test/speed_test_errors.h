#pragma once
// The error kinds of a speed-test attempt that the application's shared
// networking errors do not cover. Socket errors are SocketException, HTTP
// errors HttpException (app/utils/io_exceptions.h) and time-outs
// base::TimeoutException; the type names are what the log lines show.
#include <stdexcept>

namespace lumvale {

// A reply that does not say what the speed test needs, or says it in a form
// that cannot be used.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumvale
