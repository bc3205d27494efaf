/*
 * Plays the browser-facing side of two sign-in providers. The nested HTTP server turns a GET on
 * either provider's path into an AuthorizationRequest and passes it to authorize, which checks it
 * and answers with an error page, an account picker, or a result sent to the redirect address.
 * Picker links lead back to the same path with the choice added, so a pick goes through authorize
 * again. Issued codes wait in one map until redeem takes them out.
 */
#include "standins/sign_in_provider/sign_in_provider_standin.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslServer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// Only unreserved characters stay as they are, so "4/0A" becomes "4%2F0A" and cannot be mistaken
// for query syntax.
std::string encoded(const std::string& text) { return QByteArray::fromStdString(text).toPercentEncoding().toStdString(); }

std::string htmlEscaped(const std::string& text) {
    // Qt's escaping leaves the single quote alone, so it is replaced separately.
    return QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")).toStdString();
}

std::string randomText(int bytes) {
    QByteArray random(bytes, '\0');
    // Filled in whole 32-bit words, so `bytes` must be a multiple of 4 or the last bytes stay
    // zero. The callers pass 36 and 24, which give 48 and 32 characters of text.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), bytes / 4);
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string withQuery(const std::string& address, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string result = address;
    // An address that already has a query is extended: "/a?x=1" with state "s" becomes
    // "/a?x=1&state=s", while "/a" becomes "/a?state=s".
    char separator = address.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [key, value] : items) {
        result += separator + encoded(key) + "=" + encoded(value);
        separator = '&';
    }
    return result;
}

QByteArray page(const std::string& title, const std::string& body) {
    // Only the title is escaped here. The body goes in as markup, so callers must escape each
    // value they put into it.
    return QByteArray::fromStdString("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title) +
                                     "</title></head><body>" + body + "</body></html>");
}

}  // namespace

bool isLoopbackRedirect(const std::string& uri) {
    // The pattern ends in \z because $ would also accept a line break after the port. It refuses a
    // leading zero but lets five digits through, so 70000 matches and is turned down by the
    // comparison below.
    static const QRegularExpression loopback(QStringLiteral("^http://127\\.0\\.0\\.1:([1-9][0-9]{0,4})\\z"));
    const QRegularExpressionMatch match = loopback.match(QString::fromStdString(uri));
    return match.hasMatch() && match.captured(1).toInt() <= 65535;
}

std::optional<std::string> AuthorizationRequest::value(const std::string& key) const {
    for (const auto& [name, text] : query) {
        // When a key is repeated, its first value counts.
        if (name == key) return text;
    }
    return std::nullopt;
}

class SignInProviderStandin::Server : public QAbstractHttpServer {
public:
    explicit Server(SignInProviderStandin& owner) : _owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const std::string path = request.url().path().toStdString();
        // Stays the answer for another method or path; only a GET on one of the two provider paths
        // replaces it.
        Answer answer{404, page("Not found", "<p>Not found</p>"), {}};
        if (request.method() == QHttpServerRequest::Method::Get && (path == kGooglePath || path == kApplePath)) {
            AuthorizationRequest received;
            received.provider = path == kGooglePath ? SignInProvider::google : SignInProvider::apple;
            for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
                received.query.emplace_back(key.toStdString(), value.toStdString());
            }
            answer = _owner.authorize(std::move(received));
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        if (answer.location.isEmpty()) {
            // A page can hold a form with a single-use code, so the browser is told not to store
            // it.
            responder.write(answer.body, {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}},
                            status);
        } else {
            responder.write(answer.body, {{"Content-Type", "text/html; charset=utf-8"}, {"Location", answer.location}},
                            status);
        }
        return true;
    }
    // handleRequest returns true for every request, so nothing is left to answer here; the base
    // class requires the override.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    SignInProviderStandin& _owner;
};

// The certificate is issued from _options, so _options must stay declared before _certificate in
// the class.
SignInProviderStandin::SignInProviderStandin(const TestCertificateAuthority& authority, Options options)
    : _options(std::move(options)),
      _certificate(authority.issue(_options.hostNames)),
      _server(std::make_unique<Server>(*this)) {}

SignInProviderStandin::~SignInProviderStandin() = default;

quint16 SignInProviderStandin::listen(const QHostAddress& address, quint16 port) {
    std::unique_ptr<QSslServer> server = tlsServerFor(_certificate);
    if (!server->listen(address, port)) {
        throw std::runtime_error("Sign-in provider stand-in cannot listen on " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + server->errorString().toStdString());
    }
    // Reached only once listening has succeeded. A further call adds another listener, and
    // origin() then names the newest port.
    _server->bind(server.get());
    _port = server->serverPort();
    // Members are destroyed in reverse order of declaration, so the listeners go before the
    // _server they are bound to.
    _listeners.push_back(std::move(server));
    return _port;
}

std::string SignInProviderStandin::origin() const {
    return "https://" + _options.hostNames.value(0).toStdString() + ":" + std::to_string(_port);
}

const SignInIdentity* SignInProviderStandin::identity(const std::string& email) const {
    const auto it = std::find_if(_options.identities.begin(), _options.identities.end(),
                                 [&](const SignInIdentity& known) { return known.email == email; });
    // The pointer leads into _options.identities and holds only while that list is unchanged.
    return it == _options.identities.end() ? nullptr : &*it;
}

std::string SignInProviderStandin::issueCode(SignInProvider provider, const SignInIdentity& identity,
                                             const std::string& clientId, const std::string& redirectUri) {
    // Google's codes carry a slash, which the redirect must bring back intact.
    std::string code = provider == SignInProvider::google ? "4/0A" + randomText(36) : "c" + randomText(24) + ".0.a";
    _codes[code] = Issued{provider, identity, clientId, redirectUri};
    return code;
}

std::optional<SignInIdentity> SignInProviderStandin::redeem(SignInProvider provider, const std::string& code,
                                                            const std::string& clientId,
                                                            const std::string& redirectUri) {
    const auto it = _codes.find(code);
    if (it == _codes.end()) return std::nullopt;
    // Copied first because erasing the entry would invalidate it. Erasing before the comparison is
    // what uses up the code on a mismatch as well.
    const Issued issued = it->second;
    _codes.erase(it);
    if (issued.provider != provider || issued.clientId != clientId || issued.redirectUri != redirectUri) {
        return std::nullopt;
    }
    return issued.identity;
}

// The order of checks matters: the client id and the redirect address come first, and nothing is
// sent to that address until both have passed. A missing parameter is read as empty text, and a
// missing state goes back as an empty one.
SignInProviderStandin::Answer SignInProviderStandin::authorize(AuthorizationRequest request) {
    const bool google = request.provider == SignInProvider::google;
    const std::string clientId = request.value("client_id").value_or("");
    const std::string redirectUri = request.value("redirect_uri").value_or("");
    const std::string state = request.value("state").value_or("");
    if (!listed(google ? _options.googleClientIds : _options.appleClientIds, clientId)) {
        return {400, page("Sign-in error", "<p>Error 401: invalid_client</p>"), {}};
    }
    const bool redirectAllowed = google ? isLoopbackRedirect(redirectUri) : listed(_options.appleRedirectUris, redirectUri);
    if (!redirectAllowed) return {400, page("Sign-in error", "<p>Error 400: redirect_uri_mismatch</p>"), {}};

    // Delivers the fields in the provider's own way. Google gets them percent-encoded in the
    // redirect's query; Apple gets them as hidden, HTML-escaped inputs of a form that submits
    // itself to the callback.
    const auto respond = [&](const std::vector<std::pair<std::string, std::string>>& fields) -> Answer {
        if (google) return {302, page("Moved", "<p>Redirecting</p>"), QByteArray::fromStdString(withQuery(redirectUri, fields))};
        std::string form = "<form method=\"post\" action=\"" + htmlEscaped(redirectUri) + "\">";
        for (const auto& [key, value] : fields) {
            form += "<input type=\"hidden\" name=\"" + htmlEscaped(key) + "\" value=\"" + htmlEscaped(value) + "\">";
        }
        form += "</form><script>document.forms[0].submit();</script>";
        return {200, page("Signing in", form), {}};
    };
    const std::string expectedMode = google ? "" : "form_post";
    // A missing parameter compares unequal and is refused too. The response mode is examined for
    // Apple only.
    if (request.value("response_type") != "code" || (!google && request.value("response_mode") != expectedMode)) {
        return respond({{"error", "unsupported_response_type"}, {"state", state}});
    }
    // Declining wins over an identity chosen ahead. In the query, the mere presence of "decline"
    // counts, whatever its value.
    if (_decline || request.value("decline")) {
        return respond({{"error", google ? "access_denied" : "user_cancelled_authorize"}, {"state", state}});
    }
    // An identity in the query, as the picker's links carry it, wins over the one set by
    // chooseIdentity. With neither, the picker is shown.
    const std::optional<std::string> picked = request.value("identity") ? request.value("identity") : _chosen;
    if (!picked) return pickerPage(request, google ? kGooglePath : kApplePath);
    const SignInIdentity* who = identity(*picked);
    if (!who) return {400, page("Sign-in error", "<p>Unknown account</p>"), {}};
    return respond({{"code", issueCode(request.provider, *who, clientId, redirectUri)}, {"state", state}});
}

SignInProviderStandin::Answer SignInProviderStandin::pickerPage(const AuthorizationRequest& request,
                                                                const std::string& path) const {
    std::vector<std::pair<std::string, std::string>> query = request.query;
    // The links repeat the whole request, so client id, redirect address and state are all there
    // when the pick returns. The address is a path without a host, which the browser resolves
    // against the origin it is on.
    const std::string here = withQuery(path, query);
    std::string body = "<h1>Choose an account</h1><ul>";
    for (const SignInIdentity& known : _options.identities) {
        body += "<li><a href=\"" + htmlEscaped(withQuery(here, {{"identity", known.email}})) + "\">" +
                htmlEscaped(known.name) + " &lt;" + htmlEscaped(known.email) + "&gt;</a></li>";
    }
    body += "</ul><p><a href=\"" + htmlEscaped(withQuery(here, {{"decline", "1"}})) + "\">Cancel</a></p>";
    return {200, page("Choose an account", body), {}};
}
