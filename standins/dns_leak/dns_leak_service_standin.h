#pragma once
// The DNS-leak test service over real TLS: it hands out test tokens under its
// zone and reports, per token, the resolvers its name server saw (whoever
// records them: the DNS responder stand-in, or a test directly). Scripted
// modes let it misbehave: any reply for either request in place of the real
// one, and a number of result replies that say "not found yet".
//
// Thread rule: the thread that made it, whose event loop runs its server.
#include "standins/update_server/update_server_standin.h"

#include <QHostAddress>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale::standins {

class DnsLeakServiceStandin {
public:
    DnsLeakServiceStandin(const TestCertificateAuthority& authority, std::string zone);

    // Listens on `address` (port 0: any free port); returns the port.
    quint16 listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // "https://localhost:<port>" for a server listening on loopback.
    std::string origin() const;

    // What the next token replies carry as "probes" (a JSON text; "12" by default).
    void setProbesJson(std::string probesJson) { _probesJson = std::move(probesJson); }
    // The token the next token reply hands out (a fresh one each time otherwise).
    void setNextToken(std::string token) { _nextToken = std::move(token); }
    // The next token or result request gets `reply` instead (each once, in order).
    void scriptTokenReply(UpdateServerReply reply) { _tokenScript.push_back(std::move(reply)); }
    void scriptResultReply(UpdateServerReply reply) { _resultScript.push_back(std::move(reply)); }
    // The next `count` result replies say found false with no resolvers.
    void answerNotFound(int count) { _notFoundReplies = count; }

    // A resolver that asked the name server about `token`'s names (kept once).
    void recordResolver(const std::string& token, const std::string& address);
    std::vector<std::string> resolversOf(const std::string& token) const;

    const std::vector<UpdateServerRequest>& requests() const { return _https.requests(); }
    const std::string& zone() const { return _zone; }

private:
    std::optional<UpdateServerReply> answer(const std::string& path);
    UpdateServerReply tokenReply();
    UpdateServerReply resultReply(const std::string& token);

    UpdateServerStandin _https;
    std::string _zone;
    quint16 _port = 0;
    std::string _probesJson = "12";
    std::optional<std::string> _nextToken;
    std::uint64_t _tokensIssued = 0;
    std::deque<UpdateServerReply> _tokenScript;
    std::deque<UpdateServerReply> _resultScript;
    int _notFoundReplies = 0;
    std::map<std::string, std::vector<std::string>> _resolvers;
};

}  // namespace lumvale::standins
