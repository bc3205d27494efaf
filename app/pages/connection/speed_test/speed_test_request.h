#pragma once
// The speed test's request side that needs no socket: turning the network's
// connection target into the upload URI, and the request head written by hand.
//
// Thread rule: plain functions over their arguments, any thread.
#include "app/pages/connection/speed_test/speed_test_reply.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

namespace speed_test_request {

constexpr int kPort = 7890;

// The upload URI for the raw target ("10.0.0.1", "10.0.0.1:1234", "https://..."):
// port 7890 and path "/upload", scheme, user information and query kept; none
// for a blank target or one that is no URI with a host. Each log line goes to `log`.
std::optional<QUrl> resolve(const std::optional<std::string>& rawAddress, const SpeedTestLogLine& log);

// The request head: the request line, Host, Content-Type, Content-Length,
// Cache-Control and Connection lines, each ended by CR LF, then an empty line.
// The target and host come from the URI's encoded form, so nothing in them can
// end a line or split the request line; an IPv6 host is written in brackets.
QByteArray head(const QUrl& uri, std::int64_t contentLength);

// The URI as the log lines show it.
std::string text(const QUrl& uri);

}  // namespace speed_test_request

}  // namespace lumvale
