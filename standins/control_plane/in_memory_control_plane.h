#pragma once
// The control plane's records, in memory: registered clients and their guest
// tokens, accounts and their user tokens, networks reached by access codes with
// their connection information, and the gateway devices bound to accounts. A client
// that connects to a device's network becomes one of the device's clients; a device's
// code lets one client in and names it. It
// answers the paths the client calls as the real control plane does; tokens can
// be made to expire and clients to be forgotten on command. Accounts may have
// two-step verification on (their password sign-ins answer a challenge, whose code
// the stand-in mails to its mailbox and checks), sign in through Google or Apple
// only, or have no password. Connected to the sign-in provider's stand-in, it signs
// users in with the provider's codes, redeemed there, and sends Apple's form post on
// to the client's loopback address. The product pictures its product image answers
// name, it serves itself (product_pictures.h). Access codes are drawn from a random
// generator of the seed it is given.
#include "standins/control_plane/test_pki.h"
#include "standins/control_plane/two_step_verification.h"

#include "base/json.h"

#include <QRandomGenerator>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct RecordedRequest;
struct ScriptedReply;
class SignInProviderStandin;

// The far end of a network's tunnel when it runs over the real data plane
// (standins/data_plane): the client's private key and the public key of the
// gateway device's cloud identity, in the tunnel text's base64, and the cloud
// relay's endpoint that leads to it.
struct DataPlanePeer {
    std::string clientPrivateKey;
    std::string devicePublicKey;
    std::string cloudEndpoint;
};

struct NetworkRecord {
    std::string networkId;
    std::string networkName;
    std::string model = "VX1";
    std::string peerAddress = "192.0.2.10";  // the gateway device's address on its own network
    // The cloud relay's endpoint (its address mapping answers on port 62000 of the same host).
    std::string cloudEndpoint = "127.0.0.1:51820";
    // The disconnect-reason code its simple info answers; none leaves the field out.
    std::optional<int> networkStatus = 1;
    // None: placeholder keys and a loopback endpoint that carry no traffic.
    std::optional<DataPlanePeer> dataPlane;
    // Both access modes get the full-access configuration; otherwise internet
    // only ("002") reaches the gateway alone, a narrower route list than full
    // access ("001") has.
    bool modesShareConfig = false;
};

struct DeviceRecord {
    std::string mac;
    std::string name;
    std::string model = "VX1";
    // {"secondaryId", "secondaryType", "aliasName"}, and optionally "name",
    // "latestAccessTime" and "connectStatus" (else "000"). A client that joins the
    // device's network is added (standins/control_plane/device_clients.h).
    base::Json clients = base::Json::array();
    // {"accessCode", "clientAlias"}, and optionally "clientName",
    // "expirationRemainder" (seconds, else 1800) and "defaultExpirationMinutes".
    // Generated codes have "expiresAtMs" (on the process clock) instead of a fixed
    // remainder, and become expired codes once it has passed.
    base::Json dynamicCodes = base::Json::array();
    // {"accessCode"}, optionally "clientAlias"; oldest first, the list answers the last five.
    base::Json expiredCodes = base::Json::array();
    std::string deviceId;
    std::string firmwareVersion = "v2.1.0";
    int onlineStatus = 1;
    // The device list's group: "primary", "secondary" or "normalZu".
    std::string group = "primary";
    // The address the device list names; none leaves every address field out.
    std::optional<std::string> publicIp = "198.51.100.20";
    int networkStatus = 1;
    std::string networkId;
    std::string deviceType = "gateway";
};

struct AccountRecord {
    std::string id;
    std::string username;
    std::string email;
    std::string password;  // in clear; requests carry it encrypted; empty: none set
    std::vector<DeviceRecord> devices;
    // Password sign-ins answer -2010 with a challenge until the mailed code is checked.
    bool twoStepVerification = false;
    // The challenge's contact details travel as JSON text rather than as an object.
    bool contactDetailsAsText = false;
    // An address that signs in through Google or Apple only: password sign-ins answer
    // 10001056 with this as the "info" naming the provider.
    std::optional<std::string> linkedProvider;
    // When the user name last changed, on the process clock (ms); another change within a
    // year of it answers 10001059.
    std::optional<std::int64_t> renamedAtMs;
    // Providers ("google", "apple") whose sign-in was bound to the account by its password.
    std::set<std::string> boundProviders;
};

class InMemoryControlPlane {
public:
    // The kinds of the account mails: the codes of an e-mail change (to the current and
    // to the new address) and the deletion link (its code names the link).
    static constexpr const char* kCurrentEmailMailKind = "emailChangeCurrent";
    static constexpr const char* kNewEmailMailKind = "emailChangeNew";
    static constexpr const char* kDeleteAccountMailKind = "deleteAccount";
    static constexpr std::int64_t kWrongEmailCode = 10001046;
    static constexpr std::int64_t kEmailTaken = -2006;
    static constexpr std::int64_t kRenameAllowanceUsed = 10001059;
    // A binding ticket lives this long on the process clock after the sign-in that issued it.
    static constexpr base::Duration kBindTicketLifetime{600'000};

    // The seed of the access codes when none is given: tests get the same codes every run.
    static constexpr std::uint32_t kFixedCodeSeed = 1;
    // The DNS server every network's tunnel names. The client routes it into the
    // tunnel, where the data plane's device answers it.
    static constexpr const char* kTunnelDns = "1.1.1.1";

    // With the key, encrypted passwords are read; without it they are compared as sent.
    explicit InMemoryControlPlane(std::shared_ptr<const SignatureKeyPair> signatureKey,
                                  std::uint32_t codeSeed = kFixedCodeSeed);

    // Adds a network and answers the access code that leads to it.
    std::string addNetwork(NetworkRecord network);
    void addAccount(AccountRecord account);
    // Signs the account in and answers its user token.
    std::string signIn(const std::string& username);
    void addBindCode(std::string code, DeviceRecord device);
    // Adds a binding code of letters, drawn like the access codes, that binds `device`; answers it.
    std::string addBindCode(DeviceRecord device);
    // A network that does not exist is left alone.
    void setNetworkStatus(const std::string& networkId, std::optional<int> status);
    // Every client and account leaves the network (it stays known).
    void removeMembership(const std::string& networkId);

    void acceptUserToken(const std::string& token, std::string username = {});
    void acceptGuestToken(const std::string& token, std::string clientKey = {});
    bool knowsUserToken(const std::string& token) const { return _userTokens.contains(token); }
    bool knowsGuestToken(const std::string& token) const { return _guestTokens.contains(token); }
    void expireGuestTokens() { _guestTokens.clear(); }
    void expireUserTokens() { _userTokens.clear(); }
    // The clients' registrations are lost: their token requests fail with 50003230.
    void forgetClients() {
        _clients.clear();
        _clientNames.clear();
    }

    const std::set<std::string>& clientKeys() const { return _clients; }
    const std::map<std::string, AccountRecord>& accounts() const { return _accounts; }
    // What the control plane mailed (two-step codes among it).
    const StandinMailbox& mailbox() const { return _mailbox; }
    StandinMailbox& mailbox() { return _mailbox; }

    // A new letters-only dynamic code of `device` that joins the device's network (made on first use).
    std::string addDynamicCode(const DeviceRecord& device);
    // The id of the network that `device`'s dynamic codes join: a network added under it
    // is the one they lead to.
    static std::string deviceNetworkId(const DeviceRecord& device) { return device.mac + "-net"; }

    // The reply to a path this control plane serves, or none for another path.
    std::optional<ScriptedReply> handle(const RecordedRequest& request);

    // Connection information of a network in the full form, with a configuration
    // whose tunnel text renders, for the proxy mode ("001" full access, "002"
    // internet only).
    static base::Json connectInfo(const NetworkRecord& network, const std::string& proxyMode = "001");
    // Redeems Google and Apple codes with `provider` (which outlives this), as the
    // holder of the Apple Services ID `appleClientId`.
    void connectSignInProvider(SignInProviderStandin& provider, std::string appleClientId) {
        _signInProvider = &provider;
        _appleClientId = std::move(appleClientId);
    }
    // A binding ticket for a sign-in through `provider` ("google" or "apple") that found the
    // account of `email`, as a sign-in that must be bound answers it.
    std::string issueBindTicket(const std::string& email, const std::string& provider);
    // Makes the network's two modes answer one configuration, or each its own.
    void setModesShareConfig(const std::string& networkId, bool shared);

private:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    void route(const char* path, Handler handler) { _handlers[path] = std::move(handler); }
    void routeNetworks();
    void routeAccounts();
    // The user-name change with its yearly allowance, the two-step e-mail change and the deletion mail.
    void routeAccountChanges();
    void routeDevices();
    // The password sign-in with its refusals and the two-step challenge, the code mail and the code check.
    void routeSignIn();
    // The Google and Apple sign-in, and Apple's callback.
    void routeOAuth();
    // The binding of a Google or Apple sign-in to an account by its password.
    void routeOAuthBind();
    // The -2010 reply of a sign-in into an account with the second step on.
    ScriptedReply twoStepChallenge(const AccountRecord& account);

    // Who the request's token belongs to ("" for nobody).
    std::string principal(const RecordedRequest& request) const;
    AccountRecord* account(const RecordedRequest& request);
    DeviceRecord* device(const RecordedRequest& request, const std::string& mac);
    std::string clearPassword(const std::string& sent) const;
    // The password as sent, decrypted; none when it does not decrypt.
    std::optional<std::string> sentPassword(const std::string& sent) const;
    // Eight characters of `alphabet`, drawn at random, that no access or binding code uses yet.
    std::string unusedCode(std::string_view alphabet);
    // Moves the device's generated codes whose time has passed to its expired codes.
    void expireDynamicCodes(DeviceRecord& device);
    // The bound devices whose codes join the network `networkId`.
    std::vector<DeviceRecord*> devicesOfNetwork(const std::string& networkId);
    // The network's name as `who` sees it: its alias when `who` gave one.
    std::string networkNameFor(const std::string& who, const NetworkRecord& network);
    // Takes note of the device code `who` was let in with, until it connects to the code's network.
    void noteDeviceCodeVisit(const std::string& who, const std::string& code);
    // The device code that let `who` into the network is used up: it leaves the pending
    // codes and no longer lets anyone in. Answers its client name; "" when no code did.
    std::string useVisitedDeviceCode(const std::string& who, const std::string& networkId);
    // `who` connected to (or, with `connected` false, disconnected from) the network: a
    // client's connection is recorded by the devices of the network, the first one adding
    // it to their clients, named by the device code it was let in with, else by the name
    // it registered with.
    void recordClientConnection(const std::string& who, const std::string& networkId, bool connected);
    bool timestampFresh(std::int64_t timestampMs) const;
    // The refusal of a signed bootstrap body whose keys (in order) or timestamp are
    // wrong, with `invalid` as the message of a malformed one; none for a good body.
    std::optional<ScriptedReply> refuseBootstrapBody(const base::Json& body, const std::vector<std::string>& keys,
                                                     const char* invalid) const;

    std::shared_ptr<const SignatureKeyPair> _signatureKey;
    std::map<std::string, Handler> _handlers;
    std::set<std::string> _clients;
    std::map<std::string, std::string> _clientNames;  // client key -> the name it registered with
    std::set<std::string> _nonces;
    std::map<std::string, std::string> _guestTokens;  // token -> client key
    std::map<std::string, std::string> _userTokens;   // token -> username
    std::map<std::string, NetworkRecord> _networks;   // by id
    std::map<std::string, std::string> _accessCodes;  // code -> network id
    std::map<std::string, std::vector<std::string>> _joined;  // principal -> network ids
    std::map<std::string, std::map<std::string, std::string>> _aliases;  // principal -> network id -> alias
    // principal -> network id -> the device code that let it in, until it connects
    std::map<std::string, std::map<std::string, std::string>> _visitedDeviceCodes;
    std::map<std::string, AccountRecord> _accounts;   // by username
    std::map<std::string, DeviceRecord> _bindCodes;
    // Times of each account's refused binding codes, on the process clock (ms).
    std::map<std::string, std::vector<std::int64_t>> _refusedBindCodes;
    // Times of each principal's refused access codes, on the process clock (ms); the fifth
    // within ten minutes locks the entry, as for binding codes.
    std::map<std::string, std::vector<std::int64_t>> _refusedAccessCodes;
    StandinMailbox _mailbox;
    // An account's e-mail change under way: the code mailed to the current address, whether
    // it was checked, and the new address with the code mailed there.
    struct EmailChange {
        std::string currentCode;
        bool currentVerified = false;
        std::string newAddress;
        std::string newCode;
    };
    std::map<std::string, EmailChange> _emailChanges;  // by username
    TwoStepVerification _twoStep{_mailbox};
    std::uint64_t _sequence = 0;
    QRandomGenerator _codeRandom;
    struct BindTicket {
        std::string email;
        std::string provider;
        base::Clock::WallTime expiresAt;
    };
    std::map<std::string, BindTicket> _bindTickets;  // by ticket
    SignInProviderStandin* _signInProvider = nullptr;
    std::string _appleClientId;
};
