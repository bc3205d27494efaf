#pragma once
// The product pictures the control plane's stand-in names and serves itself: the
// product image lookup answers an address on the origin the request reached (the API
// host the client was given), and a GET of that address answers a small PNG of a
// plain device drawn here, the same for every model.
//
// Thread rule: any thread (pure functions).
#include <QByteArray>

#include <string>

namespace product_pictures {

// "https://HOST/products/MODEL/front.png", the model percent-encoded.
std::string address(const std::string& host, const std::string& model);
// True for a path of the form address() makes; such paths need no signature or token.
bool isPicturePath(const std::string& path);
// The picture, PNG-encoded.
QByteArray png();

}  // namespace product_pictures
