#pragma once
// A product-picture source that knows no picture: device icons show their fallback.
#include "app/widgets/device_product_icon.h"

namespace test {

class NoProductPictures final : public lumvale::ProductPictureSource {
public:
    base::Future<std::optional<std::string>> resolve(std::optional<std::string>, std::string, bool) override {
        return base::Future<std::optional<std::string>>::value(std::nullopt);
    }
    std::string scope() const override { return "https://api.example"; }
    bool loggedIn() const override { return false; }
};

}  // namespace test
