#pragma once
// The application's language setting as the update screens read it: "en",
// "zh" or "auto". The settings controller keeps it; the update helpers only ask.
#include <string>

namespace lumvale {

class AppLanguageSetting {
public:
    virtual ~AppLanguageSetting() = default;
    virtual std::string languageSetting() const = 0;
};

}  // namespace lumvale
