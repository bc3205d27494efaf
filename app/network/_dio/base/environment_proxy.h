#pragma once
// The proxy the process environment names for a URI, as a proxy rule answer:
// "https_proxy"/"HTTPS_PROXY" for "https", "http_proxy"/"HTTP_PROXY" for "http"
// (a value "[http://]host[:port]", port 1080 when absent), unless the host is
// listed in "no_proxy"/"NO_PROXY" (comma-separated names matching the host or
// a domain above it; "*" matches every host).
#include <QUrl>

#include <string>

namespace lumvale {

std::string findProxyFromEnvironment(const QUrl& uri);

}  // namespace lumvale
