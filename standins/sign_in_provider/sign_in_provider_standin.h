#pragma once
// Google's and Apple's authorisation endpoints as the browser meets them, on
// loopback over real TLS. It checks "client_id" against the ids it was given and
// "redirect_uri" (Google: only "http://127.0.0.1:<port>"; Apple: only the
// control plane's callbacks it was given), and answers a request it cannot trust
// with an error page, never a redirect. The user's choice is either set ahead
// (`chooseIdentity`, `declineSignIns`) or made on the page it shows, which lists
// its identities. A chosen identity gets a single-use code bound to that identity,
// the client id and the redirect address: Google redirects (302) to the loopback
// address with "code" and "state"; Apple answers a page that posts "code" and
// "state" to its callback by itself. Declining sends "error" instead of a code.
// The control plane's stand-in redeems the codes here (`redeem`).
// Thread rule: UI thread. Not guaranteed: codes do not expire; tokens are not issued.
#include "standins/control_plane/test_pki.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class SignInProvider { google, apple };

// The only redirect a desktop client may use: "http://127.0.0.1:<port>", nothing more.
bool isLoopbackRedirect(const std::string& uri);

struct SignInIdentity {
    std::string email;
    std::string name;
};

// One authorisation request as received.
struct AuthorizationRequest {
    SignInProvider provider = SignInProvider::google;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order

    std::optional<std::string> value(const std::string& key) const;
};

class SignInProviderStandin : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList hostNames{QStringLiteral("localhost")};
        std::vector<std::string> googleClientIds;
        std::vector<std::string> appleClientIds;
        // Where Apple may post its answer: the control plane's callback addresses.
        std::vector<std::string> appleRedirectUris;
        std::vector<SignInIdentity> identities;
    };

    static constexpr const char* kGooglePath = "/o/oauth2/v2/auth";
    static constexpr const char* kApplePath = "/auth/authorize";

    SignInProviderStandin(const TestCertificateAuthority& authority, Options options);
    ~SignInProviderStandin() override;

    // Listens on `address` (port 0: any free port); returns the port. Throws when it cannot.
    quint16 listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // "https://<first host name>:<port>" once listening.
    std::string origin() const;

    // The identity the user picks from now on (it must be one of the identities);
    // none: the page to pick one shows.
    void chooseIdentity(std::optional<std::string> email) { _chosen = std::move(email); }
    // The user declines every sign-in from now on (or no longer).
    void declineSignIns(bool decline) { _decline = decline; }

    // The identity a code was issued for, when `provider` issued it for this client id
    // and redirect address and it was not redeemed before. A code is used up by its
    // first redemption, whether or not it matched.
    std::optional<SignInIdentity> redeem(SignInProvider provider, const std::string& code, const std::string& clientId,
                                         const std::string& redirectUri);

    // Codes issued and not yet redeemed.
    std::size_t liveCodes() const { return _codes.size(); }

private:
    class Server;
    struct Issued {
        SignInProvider provider;
        SignInIdentity identity;
        std::string clientId;
        std::string redirectUri;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;  // empty: none
    };

    Answer authorize(AuthorizationRequest request);
    Answer pickerPage(const AuthorizationRequest& request, const std::string& path) const;
    std::string issueCode(SignInProvider provider, const SignInIdentity& identity, const std::string& clientId,
                          const std::string& redirectUri);
    const SignInIdentity* identity(const std::string& email) const;

    Options _options;
    IssuedCertificate _certificate;
    std::unique_ptr<Server> _server;
    std::vector<std::unique_ptr<QObject>> _listeners;
    quint16 _port = 0;
    std::optional<std::string> _chosen;
    bool _decline = false;
    std::map<std::string, Issued> _codes;
};
