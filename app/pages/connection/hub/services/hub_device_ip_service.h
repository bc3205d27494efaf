#pragma once
// The exit-IP lookup of the hub: asks outside what-is-my-IP services over HTTPS
// which public address the device's traffic leaves from, and reads the answer.
// Which services are asked, and in which order, is a setting of the build.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/base/http_client.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QUrl>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class LoganHttpRecorder;

// The longest one lookup request may take.
inline constexpr base::Duration kHubDeviceIpMaxTimeout{5000};

// The probe list of `hosts` (the three services' hosts, in order): each service twice
// before the next, "https", the first two at their root and the third at "/ip".
std::vector<QUrl> resolveHubDeviceIpDirectExternalProbeUris(const std::array<std::string, 3>& hosts);

// The address a service's answer names, or none: a JSON object's "ip" member, else
// the whole text; either way only a first line that is exactly an IPv4 or IPv6 literal.
std::optional<std::string> parseHubDeviceIpResponse(const std::optional<std::string>& body);
// The first line of `text`, trimmed, when it is 1 to 45 characters and an IPv4 or
// IPv6 literal (strict: no "127.1", no hexadecimal parts); the text as it stands.
std::optional<std::string> _normalizeParsedExitIp(const std::optional<std::string>& text);
// `timeout`, cut to kHubDeviceIpMaxTimeout.
base::Duration _shorterDuration(base::Duration timeout);

// The client of one lookup request: every time-out `timeout`, direct (no proxy,
// none of the control plane's address racing, headers or tokens), the platform's
// certificate checks, each exchange recorded in the log.
HttpClient createHubDeviceIpClient(base::Duration timeout, LoganHttpRecorder& httpLog);

// One GET of `uri` on a client of its own: the body of a 200 answer, else none. A
// cancel through `token` gives none without a log line; a connection time-out of the
// client is logged as such, every other failure (the request's own time-out included)
// as a failure. Never throws.
base::Future<std::optional<std::string>> fetchHubDeviceIp(QUrl uri, HttpCancelToken token, base::Duration timeout,
                                                          LoganHttpRecorder& httpLog, base::Clock& clock);

// Thread rule: UI thread only. It keeps no state between calls: each request has
// its own client, so concurrent lookups share nothing. The recorder and the clock
// outlive it and every request it started.
class HubDeviceIpService {
public:
    HubDeviceIpService(std::array<std::string, 3> hosts, LoganHttpRecorder& httpLog, base::Clock& clock)
        : _hosts(std::move(hosts)), _httpLog(httpLog), _clock(clock) {}

    // The probe list, built anew on each call.
    std::vector<QUrl> resolveProbeUris() const { return resolveHubDeviceIpDirectExternalProbeUris(_hosts); }

    // None at once, without a request, when `token` is already cancelled; else
    // fetchHubDeviceIp with the time-out cut to at most 5 s.
    base::Future<std::optional<std::string>> fetch(QUrl uri, HttpCancelToken token,
                                                   base::Duration timeout = kHubDeviceIpMaxTimeout) const;

private:
    std::array<std::string, 3> _hosts;
    LoganHttpRecorder& _httpLog;
    base::Clock& _clock;
};

}  // namespace lumvale
