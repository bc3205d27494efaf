#pragma once
// Three what-is-my-IP services on loopback over real TLS, in the order the client
// asks them: the first two answer at their root, the third at "/ip". Each answers
// every request with the caller's public address as plain text, and each can be
// scripted on its own: another body or status, a reply held until released, a
// silent host (the connection is taken, the TLS handshake never begins), or a
// refused connection.
//
// Thread rule: the thread that made it, whose event loop runs its servers.
#include "standins/update_server/update_server_standin.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace lumvale::standins {

class PublicAddressStandin {
public:
    static constexpr int kEndpoints = 3;

    // `address`: the public address every endpoint reports until scripted otherwise.
    // Each endpoint listens on a free port of `listenAddress` with a certificate for `hostName`.
    PublicAddressStandin(const TestCertificateAuthority& authority, std::string address,
                         const QString& hostName = QStringLiteral("localhost"),
                         const QHostAddress& listenAddress = QHostAddress(QHostAddress::LocalHost));

    // "<host name>:<port>" of each endpoint, in probing order: the client's hosts.
    std::array<std::string, kEndpoints> hosts() const;
    // The path each endpoint answers at: "/", "/", "/ip".
    static std::string pathOf(int endpoint);

    // Endpoint `endpoint` (0 to 2) answers `reply` from now on.
    void answer(int endpoint, UpdateServerReply reply);
    // Endpoint `endpoint` answers `body` as text with status 200 from now on.
    void answerText(int endpoint, const std::string& body);
    // The endpoint's replies wait after `bytes` bytes of their body until `release`.
    void hold(int endpoint, qint64 bytes = 0);
    void release(int endpoint);
    // The endpoint takes connections and never answers them.
    void silence(int endpoint);
    // The endpoint refuses connections.
    void refuse(int endpoint);

    // The paths asked of an endpoint, in arrival order.
    std::vector<std::string> requestsOf(int endpoint) const;
    // How many requests all endpoints received.
    int requestCount() const;

private:
    UpdateServerStandin& endpoint(int index) const;

    std::string _address;
    std::string _hostName;
    std::array<std::unique_ptr<UpdateServerStandin>, kEndpoints> _endpoints;
    std::array<quint16, kEndpoints> _ports{};
};

}  // namespace lumvale::standins
