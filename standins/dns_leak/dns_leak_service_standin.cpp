/*
 * Serves two JSON paths over HTTPS, one giving out tokens and one reporting the resolvers recorded
 * for a token. A queued scripted reply goes out before anything is computed, and leaves the token
 * counter, the preset token and the not-found count as they were. Tokens are not checked against
 * those issued: one without recorded resolvers is simply reported as not found.
 */
#include "standins/dns_leak/dns_leak_service_standin.h"

#include "base/json.h"

#include <QByteArray>

#include <algorithm>

namespace lumvale::standins {

namespace {

const std::string kTokenPath = "/dnsleak/id";
const std::string kResultPrefix = "/dnsleak/result/";

UpdateServerReply jsonReply(const base::Json& body) {
    UpdateServerReply reply;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

base::Json addressRecord(const std::string& address) {
    return base::Json{{"ip", address}, {"asn", 64500}, {"org", "Stand-in Resolvers"}, {"country", "ZZ"},
                      {"hostname", "resolver.standin.invalid"}};
}

}  // namespace

DnsLeakServiceStandin::DnsLeakServiceStandin(const TestCertificateAuthority& authority, std::string zone)
    : _https(authority), _zone(std::move(zone)) {
    // The handler keeps this object's address, so the object has to stay where it was made.
    _https.respondWith([this](const std::string& path) { return answer(path); });
}

quint16 DnsLeakServiceStandin::listen(const QHostAddress& address, quint16 port) {
    _port = _https.listen(address, port);
    return _port;
}

// Meaningful only after listen; until then the port is 0.
std::string DnsLeakServiceStandin::origin() const { return "https://localhost:" + std::to_string(_port); }

void DnsLeakServiceStandin::recordResolver(const std::string& token, const std::string& address) {
    auto& seen = _resolvers[token];
    if (std::find(seen.begin(), seen.end(), address) == seen.end()) seen.push_back(address);
}

std::vector<std::string> DnsLeakServiceStandin::resolversOf(const std::string& token) const {
    // Looked up with find, not [], so that asking about an unknown token adds no entry for it.
    const auto found = _resolvers.find(token);
    return found == _resolvers.end() ? std::vector<std::string>() : found->second;
}

std::optional<UpdateServerReply> DnsLeakServiceStandin::answer(const std::string& path) {
    if (path == kTokenPath) return tokenReply();
    if (path.starts_with(kResultPrefix)) {
        // Decoded so that the token matches the plain form recordResolver was given: "a%20b" is
        // looked up as "a b".
        const QByteArray token = QByteArray::fromPercentEncoding(QByteArray::fromStdString(path.substr(kResultPrefix.size())));
        return resultReply(token.toStdString());
    }
    return std::nullopt;
}

UpdateServerReply DnsLeakServiceStandin::tokenReply() {
    if (!_tokenScript.empty()) {
        UpdateServerReply scripted = std::move(_tokenScript.front());
        _tokenScript.pop_front();
        return scripted;
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
    std::string counted = "t";
    // Counted also when a preset token is handed out: if the first reply uses a preset one, the
    // next is "t2standin". The made-up tokens are in lower case, the form in which
    // DnsLeakResponderStandin reports them.
    counted += std::to_string(++_tokensIssued);
    counted += "standin";
    const std::string token = _nextToken.value_or(counted);
    _nextToken.reset();
    return jsonReply({{"token", token},
                      {"zone", _zone},
                      {"probes", base::Json::parse(_probesJson)},
                      {"example", "1." + token + "." + _zone}});
}

UpdateServerReply DnsLeakServiceStandin::resultReply(const std::string& token) {
    if (!_resultScript.empty()) {
        UpdateServerReply scripted = std::move(_resultScript.front());
        _resultScript.pop_front();
        return scripted;
    }
    base::Json resolvers = base::Json::array();
    const bool notFound = _notFoundReplies > 0;
    if (notFound) {
        // Recorded resolvers are held back, not cleared: after answerNotFound(2), the third
        // computed reply lists them.
        --_notFoundReplies;
    } else {
        for (const std::string& address : resolversOf(token)) resolvers.push_back(addressRecord(address));
    }
    return jsonReply({{"token", token},
                      {"found", !notFound && !resolvers.empty()},
                      {"yourExitIp", addressRecord("198.51.100.7")},
                      {"resolvers", resolvers}});
}

}  // namespace lumvale::standins
