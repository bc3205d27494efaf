#pragma once
// The business codes the client itself shows to the user.
#include <cstdint>
#include <string>
#include <vector>

namespace lumvale {

struct ErrorInfo {
    std::int64_t code = 0;
    std::string message;  // translated when the list is built
    bool flag = true;
};

class TolvarErrors {
public:
    // -1010, -1002, 10000002, -2009, -2011, -2022, in that order.
    static std::vector<ErrorInfo> allErrors();
    static std::string accountTokenInvalidMessage();
    static std::string accountLoginElsewhereMessage();
};

}  // namespace lumvale
