/*
 * Answers the control plane's paths from records held in maps: networks, accounts with their
 * devices, codes, tokens and pending e-mail changes. The constructor registers one handler per
 * path, and handle() looks the path up and runs it. A handler reads the body, learns the asker
 * from the token header, then changes or reads the records and returns a reply. Codes tie the
 * parts together: a device's code opens its network, the visit is remembered for the asker, and
 * the following connect uses the code up and puts the client on the device's list.
 */
#include "standins/control_plane/in_memory_control_plane.h"

#include "standins/control_plane/account_mail.h"
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/device_clients.h"
#include "standins/control_plane/device_record_answers.h"
#include "standins/control_plane/product_pictures.h"
#include "standins/sign_in_provider/sign_in_provider_standin.h"

#include "base/async/clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// How far a signed body's time may be from the server's.
constexpr auto kTimestampWindow = std::chrono::minutes(5);

constexpr std::int64_t kTimestampRejected = 50000007;
constexpr std::int64_t kUnknownClient = 50003230;
constexpr std::int64_t kNetworkRemoved = 50003042;
constexpr std::int64_t kBadParameter = 40000001;
// The kind of a mailed password-reset link; the mail's code names the link.
constexpr const char* kPasswordResetMailKind = "passwordReset";
// A registered address asking for a sign-up code; a wrong or missing sign-up code.
constexpr std::int64_t kEmailRegistered = -2006;
constexpr std::int64_t kCodeWrong = -2009;
// A device's dynamic codes: how many may be pending, how long each is valid, and the
// answer to one more.
constexpr std::size_t kPendingDynamicCodeLimit = 5;
constexpr std::int64_t kDynamicCodeMinutes = 30;
// A text, unlike the other codes here, because it travels in the "errorCode" field of a reply
// whose own code is 0.
constexpr const char* kDynamicCodeLimitReached = "50003237";
// Binding and access codes: refusals within the window that lock the entry, and for how long.
constexpr std::size_t kRefusalsThatLock = 5;
// 600,000 ms; a refusal exactly this old no longer counts.
constexpr std::int64_t kRefusalWindowMs = 10 * 60 * 1000;
constexpr std::int64_t kCodeLockSeconds = 245;
// The letters of device and binding codes: the client refuses such a code with a digit.
constexpr std::string_view kCodeLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A guest's principal: this prefix and its client key.
constexpr std::string_view kClientPrincipal = "client:";
// A user name may change once in this time.
constexpr std::int64_t kRenameAllowanceMs = 365LL * 24 * 60 * 60 * 1000;

std::int64_t epochMs(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Notes one more refused code in `refused` (the times of the earlier ones): the lock's
// seconds when this refusal is the fifth within the window, which starts the count anew.
base::Json lockAfterRefusal(std::vector<std::int64_t>& refused) {
    const std::int64_t now = epochMs(base::clock().now());
    // Old refusals go first, so the window slides. Refusals at minutes 0, 2, 4, 6 and 8 lock at
    // the fifth; at minutes 0, 3, 6, 9 and 12 the first has dropped out by minute 12 and four
    // remain, so there is no lock.
    std::erase_if(refused, [&](std::int64_t at) { return now - at >= kRefusalWindowMs; });
    refused.push_back(now);
    if (refused.size() < kRefusalsThatLock) return nullptr;
    refused.clear();
    return kCodeLockSeconds;
}

// The exact fields of a registration body, in the order they must appear; refuseBootstrapBody
// compares the whole list, so an extra, missing or moved field refuses the body.
const std::vector<std::string> kRegistrationKeys = {"localName",  "operationSystem", "operationSystemVersion",
                                                    "softwareVersion", "appVersion", "timestamp", "sign",
                                                    "clientType"};
const std::vector<std::string> kGuestTokenKeys = {"clientKey", "nonce", "timestamp", "sign"};

// A reply with code 0 and the default message; without an argument its info is null.
ScriptedReply ok(base::Json info = nullptr) {
    ScriptedReply reply;
    reply.info = std::move(info);
    return reply;
}

// A refusal inside the envelope: the HTTP status stays 200 and only the code and message tell the
// client.
ScriptedReply failure(std::int64_t code, std::string msg) {
    ScriptedReply reply;
    reply.code = code;
    reply.msg = std::move(msg);
    return reply;
}

// The digest as 32 lower-case hex digits; the signatures are compared as texts, so one sent in
// upper case does not match.
std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// The body's fields: a JSON object as sent, form fields as texts; an empty object otherwise.
base::Json bodyOf(const RecordedRequest& request) {
    // Searched for rather than compared, so a content type with a charset after it still counts as
    // a form.
    if (request.contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
        base::Json fields = base::Json::object();
        const QUrlQuery form(QString::fromUtf8(request.body));
        for (const auto& [key, value] : form.queryItems(QUrl::FullyDecoded)) {
            // A field sent twice keeps its last value. Form values are always texts, so a check
            // for a JSON integer fails on them.
            fields[key.toStdString()] = value.toStdString();
        }
        return fields;
    }
    // Anything but an object, an array or broken JSON for instance, becomes an empty object, so
    // handlers can look up fields without checking the body first.
    std::optional<base::Json> parsed = base::json::parse(request.body.toStdString());
    return parsed && parsed->is_object() ? *parsed : base::Json::object();
}

// The keys in the object's own iteration order, which is what the bootstrap check compares.
std::vector<std::string> keysOf(const base::Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// A missing field and one of another type both read as empty, so a number sent where a text
// belongs is treated as not sent.
std::string text(const base::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The body wins over the query; an empty text in the body counts as absent and lets the query's
// value through.
std::string argument(const RecordedRequest& request, const base::Json& body, const char* key) {
    const std::string fromBody = text(body, key);
    return fromBody.empty() ? request.queryValue(key).value_or("") : fromBody;
}

// The cast matters: passing a negative char to the character functions is undefined behaviour.
bool isAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The client's user-name rule: 5 to 15 characters, the first a letter or digit, then
// letters, digits, "_", "." and "-".
bool signUpNameAllowed(const std::string& name) {
    // The length is tested before front(), which must not be called on an empty name. "a.b-1"
    // passes with exactly 5 characters; "_user1" fails on its first one.
    if (name.size() < 5 || name.size() > 15 || !isAsciiAlnum(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return isAsciiAlnum(c) || c == '_' || c == '.' || c == '-'; });
}

// The client's password rule: 10 to 32 printable ASCII characters of at least two of
// the classes upper case, lower case, digits and symbols.
bool signUpPasswordAllowed(const std::string& password) {
    if (password.size() < 10 || password.size() > 32) return false;
    bool upper = false, lower = false, digit = false, symbol = false;
    for (const char c : password) {
        // Space and control characters are refused, and so are the bytes of non-ASCII letters,
        // whether char is signed (below the space) or unsigned (above "~").
        if (c <= ' ' || c > '~') return false;
        upper |= std::isupper(static_cast<unsigned char>(c)) != 0;
        lower |= std::islower(static_cast<unsigned char>(c)) != 0;
        digit |= std::isdigit(static_cast<unsigned char>(c)) != 0;
        symbol |= !isAsciiAlnum(c);
    }
    // "abcdefghij" has the length but one class and is refused; "abcdefghi1" has two and passes.
    return int(upper) + int(lower) + int(digit) + int(symbol) >= 2;
}

// The refusal of an account e-mail request that names no client ("clientId" in the query
// or the body) or lacks the web-origin headers; none for a good one.
std::optional<ScriptedReply> refuseWithoutClientOrigin(const RecordedRequest& request) {
    const std::optional<std::string> origin = request.header("Origin");
    if (request.queryValue("clientId").value_or("").empty() && text(bodyOf(request), "clientId").empty()) {
        return failure(kBadParameter, "Missing client or origin");
    }
    // The Referer must equal the Origin exactly, with no path after it; a missing Referer is an
    // empty optional and so differs from a present Origin.
    if (!origin || origin->empty() || request.header("Referer") != origin) {
        return failure(kBadParameter, "Missing client or origin");
    }
    return std::nullopt;
}

// Accounts are keyed by name, so finding an address means walking through all of them.
bool emailRegistered(const std::map<std::string, AccountRecord>& accounts, const std::string& email) {
    return std::any_of(accounts.begin(), accounts.end(), [&](const auto& entry) { return entry.second.email == email; });
}

}  // namespace

// The handlers capture this object's address, so it must stay where it was built while they are in
// use. The same seed draws the same codes, provided they are asked for in the same order.
InMemoryControlPlane::InMemoryControlPlane(std::shared_ptr<const SignatureKeyPair> signatureKey,
                                           std::uint32_t codeSeed)
    : _signatureKey(std::move(signatureKey)), _codeRandom(codeSeed) {
    routeNetworks();
    routeAccounts();
    routeAccountChanges();
    routeDevices();
    routeSignIn();
    routeOAuth();
    routeOAuthBind();
}

// Draws eight letters of the alphabet at a time until the result is neither an access code nor a
// binding code, so one text can't stand for both.
std::string InMemoryControlPlane::unusedCode(std::string_view alphabet) {
    std::string code;
    // The empty start makes the loop run at least once; a collision clears the text and draws all
    // eight again, which also moves the random sequence on.
    while (code.empty() || _accessCodes.contains(code) || _bindCodes.contains(code)) {
        code.clear();
        for (int i = 0; i < 8; ++i) code += alphabet[_codeRandom.bounded(static_cast<quint32>(alphabet.size()))];
    }
    return code;
}

std::string InMemoryControlPlane::addNetwork(NetworkRecord network) {
    // This alphabet leaves out I, O, 0 and 1 and contains digits, unlike the letters used for
    // device and binding codes.
    const std::string code = unusedCode("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    _accessCodes[code] = network.networkId;
    // The access code was stored first because the record is moved from here. A network added
    // again under the same id replaces the old record, while its earlier codes still lead to that
    // id.
    _networks[network.networkId] = std::move(network);
    return code;
}

std::string InMemoryControlPlane::addDynamicCode(const DeviceRecord& device) {
    const std::string code = unusedCode(kCodeLetters);
    const std::string networkId = deviceNetworkId(device);
    // A device may belong to a network nobody has added. Its record is made here from the device's
    // name and model, so the code leads to something connect can find; an existing record keeps
    // its status and settings.
    if (!_networks.contains(networkId)) _networks[networkId] = NetworkRecord{networkId, device.name, device.model};
    _accessCodes[code] = networkId;
    return code;
}

// Sorts the device's pending codes into those still valid and those whose time is over. It runs
// when a request needs the codes, not on a timer, so callers must call it before they rely on the
// pending list.
void InMemoryControlPlane::expireDynamicCodes(DeviceRecord& device) {
    const std::int64_t nowMs = epochMs(base::clock().now());
    base::Json pending = base::Json::array();
    for (base::Json& code : device.dynamicCodes) {
        const auto expiry = code.find("expiresAtMs");
        // A code made at time 0 for 1,800,000 ms is valid up to 1,799,999 and expires at
        // 1,800,000. A code without an expiry stays pending.
        if (expiry == code.end() || expiry->get<std::int64_t>() > nowMs) {
            pending.push_back(std::move(code));
            continue;
        }
        // Dropping the access code is what keeps the expired code from opening the network; the
        // entry below only feeds the expired list, with the alias kept.
        _accessCodes.erase(text(code, "accessCode"));
        device.expiredCodes.push_back({{"accessCode", text(code, "accessCode")}, {"clientAlias", text(code, "clientAlias")}});
    }
    // The valid codes were moved out of the old list, so the list must be replaced whole.
    device.dynamicCodes = std::move(pending);
}

// Walks every account, as devices of several accounts may share a network. The pointers go into
// the accounts' own device lists and are for use at once, before a device is added or removed.
std::vector<DeviceRecord*> InMemoryControlPlane::devicesOfNetwork(const std::string& networkId) {
    std::vector<DeviceRecord*> found;
    for (auto& [name, account] : _accounts) {
        for (DeviceRecord& device : account.devices) {
            if (deviceNetworkId(device) == networkId) found.push_back(&device);
        }
    }
    return found;
}

// An alias belongs to the asker: two clients can see one network under different names. The lookup
// creates an empty alias map for an asker seen for the first time.
std::string InMemoryControlPlane::networkNameFor(const std::string& who, const NetworkRecord& network) {
    const auto alias = _aliases[who].find(network.networkId);
    return alias != _aliases[who].end() ? alias->second : network.networkName;
}

// Remembers that this asker presented a device's code, so that its next connect to the network can
// use the code up. Presenting a code does not consume it.
void InMemoryControlPlane::noteDeviceCodeVisit(const std::string& who, const std::string& code) {
    const auto network = _accessCodes.find(code);
    if (network == _accessCodes.end()) return;
    for (DeviceRecord* device : devicesOfNetwork(network->second)) {
        // Only a code on a device's pending list counts. A code made by addNetwork is on no such
        // list, so it is not noted and can be used again and again.
        const bool pending = std::any_of(device->dynamicCodes.begin(), device->dynamicCodes.end(),
                                         [&](const base::Json& c) { return text(c, "accessCode") == code; });
        // One code is kept per asker and network; presenting a second one before connecting
        // replaces the first, which then stays pending.
        if (pending) _visitedDeviceCodes[who][network->second] = code;
    }
}

// Uses up the code the asker last presented for this network and returns the alias set on it.
// Without a noted visit, or when the code has since left the pending list, the result is empty.
std::string InMemoryControlPlane::useVisitedDeviceCode(const std::string& who, const std::string& networkId) {
    std::map<std::string, std::string>& visited = _visitedDeviceCodes[who];
    const auto entry = visited.find(networkId);
    if (entry == visited.end()) return "";
    // Copied before the erase, which destroys the entry it comes from.
    const std::string code = entry->second;
    visited.erase(entry);
    // From here on the code opens nothing, so it admits one client. It is not put on the expired
    // list, which holds codes that ran out or were removed.
    _accessCodes.erase(code);
    for (DeviceRecord* device : devicesOfNetwork(networkId)) {
        base::Json& codes = device->dynamicCodes;
        const auto used =
            std::find_if(codes.begin(), codes.end(), [&](const base::Json& c) { return text(c, "accessCode") == code; });
        if (used == codes.end()) continue;
        std::string alias = text(*used, "clientAlias");
        codes.erase(used);
        return alias;
    }
    return "";
}

void InMemoryControlPlane::recordClientConnection(const std::string& who, const std::string& networkId,
                                                  bool connected) {
    // Only guests appear on a device's client list, so a connection made with a user's token
    // changes nothing here. The prefix must match the one principal() builds.
    if (!who.starts_with(kClientPrincipal)) return;
    const std::string key = who.substr(kClientPrincipal.size());
    const std::int64_t nowMs = epochMs(base::clock().now());
    // Going offline uses no code and leaves the network on the client's joined list; only the
    // status and time on the devices change.
    if (!connected) {
        for (DeviceRecord* device : devicesOfNetwork(networkId)) device_clients::disconnected(*device, key, nowMs);
        return;
    }
    // Taken once, before the loop: a second call would find the visit gone and return an empty
    // alias.
    const std::string alias = useVisitedDeviceCode(who, networkId);
    const auto registered = _clientNames.find(key);
    // A client whose token was accepted directly has no registered name, and one may register with
    // an empty name; both appear under their key.
    const std::string name = registered != _clientNames.end() && !registered->second.empty() ? registered->second : key;
    for (DeviceRecord* device : devicesOfNetwork(networkId)) device_clients::connected(*device, key, name, alias, nowMs);
}

// The name is copied before the record is moved from. An account added under a name already
// present replaces the old one, devices included.
void InMemoryControlPlane::addAccount(AccountRecord account) {
    const std::string name = account.username;
    _accounts[name] = std::move(account);
}

// One counter numbers client keys, guest tokens, user tokens and account ids, so "client-1" may be
// followed by "guest-2" and "user-3". The name given must be the account's key in the map, since
// account() looks the record up by it.
std::string InMemoryControlPlane::signIn(const std::string& username) {
    const std::string token = "user-" + std::to_string(++_sequence);
    _userTokens[token] = username;
    return token;
}

// A code given by the caller is stored as it is, replacing the device of an equal one.
void InMemoryControlPlane::addBindCode(std::string code, DeviceRecord device) { _bindCodes[code] = std::move(device); }

std::string InMemoryControlPlane::addBindCode(DeviceRecord device) {
    std::string code = unusedCode(kCodeLetters);
    addBindCode(code, std::move(device));
    return code;
}

// An unknown network is ignored. An empty status makes the network's simple info leave the field
// out, and counts as not enabled elsewhere.
void InMemoryControlPlane::setNetworkStatus(const std::string& networkId, std::optional<int> status) {
    const auto network = _networks.find(networkId);
    if (network != _networks.end()) network->second.networkStatus = status;
}

// Decides whether proxy mode "002" gets the same routes as the other modes or narrower ones; an
// unknown network is ignored.
void InMemoryControlPlane::setModesShareConfig(const std::string& networkId, bool shared) {
    const auto network = _networks.find(networkId);
    if (network != _networks.end()) network->second.modesShareConfig = shared;
}

// Takes the network off the joined list of every user and guest, while the network, its codes and
// the devices' client entries stay.
void InMemoryControlPlane::removeMembership(const std::string& networkId) {
    for (auto& [who, joined] : _joined) std::erase(joined, networkId);
}

// The account need not exist: the token then still names a principal, but account() finds no
// record and the account paths refuse it.
void InMemoryControlPlane::acceptUserToken(const std::string& token, std::string username) {
    _userTokens[token] = std::move(username);
}

// The client key need not be registered; such a client has no name and is listed under its key.
void InMemoryControlPlane::acceptGuestToken(const std::string& token, std::string clientKey) {
    _guestTokens[token] = std::move(clientKey);
}

// Names the asker for the joined lists, aliases, visits and refusal counts. The prefix keeps a
// user and a guest of the same name apart, and a user token wins if both maps hold the token.
// Askers with an unknown or missing token share the empty principal.
std::string InMemoryControlPlane::principal(const RecordedRequest& request) const {
    const std::string token = request.header("token").value_or("");
    if (auto it = _userTokens.find(token); it != _userTokens.end()) return "user:" + it->second;
    if (auto it = _guestTokens.find(token); it != _guestTokens.end()) return "client:" + it->second;
    return "";
}

// Null for a guest token as well as for an unknown one, so handlers that need a signed-in user
// test only this result. The pointer stays good while the account is in the map, whatever is added
// beside it.
AccountRecord* InMemoryControlPlane::account(const RecordedRequest& request) {
    const auto token = _userTokens.find(request.header("token").value_or(""));
    if (token == _userTokens.end()) return nullptr;
    const auto it = _accounts.find(token->second);
    return it == _accounts.end() ? nullptr : &it->second;
}

// Looks among the asker's own devices only, so another account's device is answered like one that
// does not exist. The pointer must not be kept across a change of the device list.
DeviceRecord* InMemoryControlPlane::device(const RecordedRequest& request, const std::string& mac) {
    AccountRecord* owner = account(request);
    if (!owner) return nullptr;
    const auto it = std::find_if(owner->devices.begin(), owner->devices.end(),
                                 [&](const DeviceRecord& d) { return d.mac == mac; });
    return it == owner->devices.end() ? nullptr : &*it;
}

// Flattens a text that can't be decrypted to an empty one. Use it only where an empty password is
// refused anyway; sentPassword keeps the two cases apart.
std::string InMemoryControlPlane::clearPassword(const std::string& sent) const {
    return sentPassword(sent).value_or("");
}

// Without a key pair the text is taken as the password itself. With one, an empty result means it
// could not be decrypted, which differs from every password, even the empty one.
std::optional<std::string> InMemoryControlPlane::sentPassword(const std::string& sent) const {
    if (!_signatureKey) return sent;
    return _signatureKey->decrypt(QByteArray::fromStdString(sent));
}

bool InMemoryControlPlane::timestampFresh(std::int64_t timestampMs) const {
    const auto signedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(timestampMs));
    const auto now = base::clock().now();
    // Both bounds are exclusive: a body signed 4 minutes 59 seconds ago, or as far ahead, passes,
    // and one exactly 5 minutes off does not.
    return signedAt > now - kTimestampWindow && signedAt < now + kTimestampWindow;
}

// The checks registration and the guest token share; they come before the signature check, which
// needs a timestamp known to be an integer.
std::optional<ScriptedReply> InMemoryControlPlane::refuseBootstrapBody(const base::Json& body,
                                                                      const std::vector<std::string>& keys,
                                                                      const char* invalid) const {
    // The key comparison must come first: both key lists contain "timestamp", so once it passes
    // the lookup in the constant body is sure to find it.
    if (keysOf(body) != keys || !body["timestamp"].is_number_integer()) return failure(kBadParameter, invalid);
    if (!timestampFresh(body["timestamp"].get<std::int64_t>())) {
        return failure(kTimestampRejected, "Invalid or expired request timestamp");
    }
    return std::nullopt;
}

// Builds the tunnel configuration of one network for a proxy mode. The name in it is the network's
// own; the handlers overwrite it with the asker's alias.
base::Json InMemoryControlPlane::connectInfo(const NetworkRecord& network, const std::string& proxyMode) {
    // With a real data plane the keys and the endpoint come from it, so that a tunnel can be
    // brought up; otherwise fixed keys and the record's endpoint fill the same fields.
    const std::optional<DataPlanePeer>& real = network.dataPlane;
    // Mode "002" of a network whose modes differ is routed to a single address (/32); every other
    // case gets the whole /24. The same value goes to the peer and to the connection entry, which
    // must agree.
    const char* routes = proxyMode == "002" && !network.modesShareConfig ? "10.77.0.1/32" : "10.77.0.0/24";
    const base::Json netConfig = {
        {"udpInterface",
         {{"address", "10.77.0.2/32"}, {"listenPort", 51820},
          {"privateKey", real ? real->clientPrivateKey : "aW5vjDIdm8Y2NPZjjOHhqDAez1I2JAEkYJHjKANoHOM="},
          {"dns", "10.77.0.1"}, {"mtu", 1280}, {"jc", 4}, {"jmin", 40}, {"jmax", 70}, {"s1", 0}, {"s2", 15},
          {"h1", 1}, {"h2", 2}, {"h3", 3}, {"h4", 4}}},
        {"peers",
         base::Json::array({{{"endPoint", real ? real->cloudEndpoint : network.cloudEndpoint},
                             {"publicKey", real ? real->devicePublicKey : "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA="},
                             {"allowedIps", routes}}})},
        {"dns", kTunnelDns},
        {"hosts", base::Json::array()},
        {"useExit", false}};
    // An unset status compares unequal to 1, so such a network is answered as not enabled.
    return {{"model", network.model},
            {"networkId", network.networkId},
            {"networkName", network.networkName},
            {"enableStatus", network.networkStatus == 1},
            {"internetExitIp", nullptr},
            {"useInternetExit", false},
            {"devices", base::Json::array({{{"type", "primary"},
                                            {"id", network.networkId + "-gw"},
                                            {"name", network.networkName},
                                            {"virtualIp", "10.77.0.1"},
                                            {"onlineStatus", 1},
                                            {"model", network.model}}})},
            {"netConfig", netConfig},
            {"hosts", base::Json::array()},
            {"connectionInfo",
             {{"rate", 0},
              {"source", "10.77.0.2"},
              {"connection", base::Json::array({{{"id", network.networkId + "-c1"},
                                                 {"target", network.peerAddress},
                                                 {"type", 1},
                                                 {"allowedIps", routes},
                                                 {"sourceToTarget", true},
                                                 {"targetToSource", true}}})}}}};
}

// An empty result means that no handler knows the path, which differs from a refusal, a reply in
// its own right.
std::optional<ScriptedReply> InMemoryControlPlane::handle(const RecordedRequest& request) {
    // Pictures are matched by the form of their path, before the exact lookup, and go out as raw
    // bytes because the JSON envelope can't carry them.
    if (product_pictures::isPicturePath(request.path)) {
        ScriptedReply picture;
        picture.rawBody = product_pictures::png();
        picture.contentType = "image/png";
        return picture;
    }
    const auto it = _handlers.find(request.path);
    if (it == _handlers.end()) return std::nullopt;
    return it->second(request);
}

void InMemoryControlPlane::routeNetworks() {
    route("/inc/m-lumvale/p/client/v1/create", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        if (auto refused = refuseBootstrapBody(body, kRegistrationKeys, "Invalid registration")) return *refused;
        const std::int64_t timestamp = body["timestamp"].get<std::int64_t>();
        // The signature covers the name followed directly by the timestamp in decimal: "desk" and
        // 1000 are hashed as "desk1000".
        if (text(body, "sign") != md5Hex(text(body, "localName") + std::to_string(timestamp))) {
            return failure(kBadParameter, "Invalid sign");
        }
        const std::string clientKey = "client-" + std::to_string(++_sequence);
        // The key is remembered so that the token path can tell a registered client from an
        // unknown one.
        _clients.insert(clientKey);
        _clientNames[clientKey] = text(body, "localName");
        return ok({{"clientKey", clientKey}});
    });
    route("/inc/m-lumvale/p/client/v1/token", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        if (auto refused = refuseBootstrapBody(body, kGuestTokenKeys, "Invalid token request")) return *refused;
        const std::int64_t timestamp = body["timestamp"].get<std::int64_t>();
        const std::string clientKey = text(body, "clientKey");
        const std::string nonce = text(body, "nonce");
        // The order matters: the nonce is stored only once the signature matches, so a badly
        // signed body does not use it up. A nonce seen before makes insert report false, and the
        // repeated request gets the same refusal as a wrong signature.
        if (text(body, "sign") != md5Hex(clientKey + std::to_string(timestamp) + nonce) || nonce.empty() ||
            !_nonces.insert(nonce).second) {
            return failure(kBadParameter, "Invalid sign");
        }
        // Checked after the nonce, so a request from an unknown client has used its nonce up and
        // must be repeated with another.
        if (!_clients.contains(clientKey)) return failure(kUnknownClient, "Client not found");
        const std::string token = "guest-" + std::to_string(++_sequence);
        // Earlier tokens of the client are not withdrawn; several may be valid at once and all
        // lead to the same principal.
        _guestTokens[token] = clientKey;
        return ok({{"token", token}});
    });
    route("/inc/m-lumvale/p/dynamic-code/v1/access", [this](const RecordedRequest& request) {
        const std::string sent = text(bodyOf(request), "code");
        // A device's code whose time has passed lets nobody in.
        if (const auto known = _accessCodes.find(sent); known != _accessCodes.end()) {
            for (DeviceRecord* device : devicesOfNetwork(known->second)) expireDynamicCodes(*device);
        }
        // Looked up again because the expiry above may have erased the entry; the first iterator
        // must not be used from here on.
        const auto code = _accessCodes.find(sent);
        const std::string who = principal(request);
        // A wrong code is still a successful reply; only "verifyResult" tells the client that it
        // was refused.
        base::Json info = {
            {"verifyResult", code != _accessCodes.end()}, {"planExpired", false}, {"deviceLimitExceeded", false}};
        if (code != _accessCodes.end()) {
            info["networkId"] = code->second;
            noteDeviceCodeVisit(who, sent);
            // A good code wipes the count, so four refusals, a success and one more refusal do not
            // lock.
            _refusedAccessCodes.erase(who);
        } else if (base::Json lock = lockAfterRefusal(_refusedAccessCodes[who]); !lock.is_null()) {
            // A lock time comes only with a lock.
            info["lockTime"] = std::move(lock);
        }
        return ok(std::move(info));
    });
    route("/inc/m-lumvale/p/network/v1/connect", [this](const RecordedRequest& request) {
        const auto network = _networks.find(text(bodyOf(request), "networkId"));
        if (network == _networks.end()) return failure(kNetworkRemoved, "Network not found");
        const std::string who = principal(request);
        std::vector<std::string>& joined = _joined[who];
        // Connecting again does not add the network twice, so the joined list keeps its order and
        // has one entry per network.
        if (std::find(joined.begin(), joined.end(), network->first) == joined.end()) joined.push_back(network->first);
        // Done before the reply is built, so a device's client list already shows the client when
        // the answer arrives.
        recordClientConnection(who, network->first, true);
        base::Json info = connectInfo(network->second, text(bodyOf(request), "proxyMode"));
        // The name is the one the asker gave the network, as the joined list answers it.
        info["networkName"] = networkNameFor(who, network->second);
        return ok(std::move(info));
    });
    route("/inc/m-lumvale/p/network/v1/config", [this](const RecordedRequest& request) {
        const auto network = _networks.find(text(bodyOf(request), "networkId"));
        if (network == _networks.end()) return failure(kNetworkRemoved, "Network not found");
        // Asked for without a proxy mode, and without touching the joined list or the devices:
        // reading the configuration is not a connection.
        base::Json info = connectInfo(network->second);
        info["networkName"] = networkNameFor(principal(request), network->second);
        return ok(std::move(info));
    });
    route("/inc/m-lumvale/p/network/v1/list", [this](const RecordedRequest& request) {
        const std::string who = principal(request);
        base::Json list = base::Json::array();
        // Join times are made up when the list is read: they rise by one from a fixed start, so
        // their order is the order of joining but their values tell nothing about when.
        std::int64_t joinTime = 1767225600000;
        for (const std::string& id : _joined[who]) {
            // at() throws for an id without a record. Connect puts only ids it has found in the
            // networks on the joined list, and any other code that adds one must do the same.
            const NetworkRecord& network = _networks.at(id);
            list.push_back({{"model", network.model},
                            {"networkId", id},
                            {"enableStatus", network.networkStatus == 1},
                            {"networkName", networkNameFor(who, network)},
                            {"joinTime", joinTime++}});
        }
        return ok(std::move(list));
    });
    route("/inc/m-lumvale/p/network/v1/alias", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        if (!_networks.contains(text(body, "networkId"))) return failure(kNetworkRemoved, "Network not found");
        // An empty alias is stored like any other text, and the network is then answered with an
        // empty name, not with its own.
        _aliases[principal(request)][text(body, "networkId")] = text(body, "networkAlias");
        return ok();
    });
    route("/inc/m-lumvale/p/network/v1/remove", [this](const RecordedRequest& request) {
        std::vector<std::string>& joined = _joined[principal(request)];
        // Leaving a network that was not joined succeeds too. The device's client entry stays, and
        // so does the asker's alias.
        std::erase(joined, text(bodyOf(request), "networkId"));
        return ok();
    });
    route("/inc/m-lumvale/p/network/v1/disconnect", [this](const RecordedRequest& request) {
        // The answer is a success even for an unknown network: no device belongs to it, so nothing
        // changes.
        recordClientConnection(principal(request), text(bodyOf(request), "networkId"), false);
        return ok();
    });
    route("/inc/m-lumvale/p/network/v1/simpleInfo", [this](const RecordedRequest& request) {
        const auto network = _networks.find(request.queryValue("networkId").value_or(""));
        if (network == _networks.end()) return failure(kNetworkRemoved, "Network not found");
        base::Json info = {{"networkId", network->first}};
        // The field is left out, not sent as null, when the network has no status.
        if (network->second.networkStatus) info["networkStatus"] = *network->second.networkStatus;
        return ok(std::move(info));
    });
    route("/inc/m-lumvale/v1/user/device/pay/url", [this](const RecordedRequest& request) {
        const std::string id = request.queryValue("networkId").value_or("");
        if (!_networks.contains(id)) return failure(kNetworkRemoved, "Network not found");
        return ok({{"networkId", id}, {"payUrl", "https://localhost/pay?networkId=" + id}});
    });
}

void InMemoryControlPlane::routeAccounts() {
    // Tells whether a password is set without sending it; handlers copy this lambda, as they
    // outlive this function.
    const auto userRecord = [](const AccountRecord& account) {
        return base::Json{{"id", account.id},
                          {"username", account.username},
                          {"email", account.email},
                          {"hasPwd", !account.password.empty()}};
    };
    route("/cloud-basic/cloud/v2/user", [this, userRecord](const RecordedRequest& request) {
        const AccountRecord* user = account(request);
        return user ? ok(userRecord(*user)) : failure(10000002, "Token invalid");
    });
    // A sign-up code goes by mail to an address no account has yet.
    route("/cloud-basic/cloud/v2/user/auth/send", [this](const RecordedRequest& request) {
        if (auto refused = refuseWithoutClientOrigin(request)) return *refused;
        const std::string email = request.queryValue("email").value_or("");
        if (email.empty()) return failure(kBadParameter, "Missing email");
        if (emailRegistered(_accounts, email)) return failure(kEmailRegistered, "Email already registered");
        // The mail kind keeps this code apart from the codes mailed to the same address for other
        // purposes.
        _mailbox.mailCode(email, kSignUpMailKind);
        return ok();
    });
    // The account is made only with the code last mailed to its address, a name and a
    // password of the client's rules, and a name no account has.
    route("/cloud-basic/cloud/v2/user/register", [this](const RecordedRequest& request) {
        if (auto refused = refuseWithoutClientOrigin(request)) return *refused;
        const base::Json body = bodyOf(request);
        const std::string name = text(body, "name");
        const std::string email = text(body, "email");
        // A text that can't be decrypted becomes empty here and then fails the length rule, so it
        // is refused as an invalid password.
        const std::string password = clearPassword(text(body, "password"));
        const std::optional<std::string> mailed = _mailbox.latestCode(email, kSignUpMailKind);
        // Tested before the name and the password, so a request wrong in several ways is told
        // about its code first. An address no code was mailed to is refused in the same way.
        if (!mailed || text(body, "verificationCode") != *mailed) return failure(kCodeWrong, "Verification code error");
        if (!signUpNameAllowed(name)) return failure(kBadParameter, "Invalid user name");
        if (!signUpPasswordAllowed(password) || clearPassword(text(body, "rePassword")) != password) {
            return failure(kBadParameter, "Invalid password");
        }
        if (_accounts.contains(name)) return failure(-2003, "User already exists");
        if (emailRegistered(_accounts, email)) return failure(kEmailRegistered, "Email already registered");
        // The password is kept in clear because later checks compare it with the decrypted text.
        // The account starts with no devices.
        addAccount({"u-" + std::to_string(++_sequence), name, email, password, {}});
        return ok();
    });
    route("/cloud-basic/cloud/v3/auth/checkPassword", [this](const RecordedRequest& request) {
        const AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        return clearPassword(text(bodyOf(request), "currentPassword")) == user->password
                   ? ok(true)
                   : failure(-2001, "Wrong password");
    });
    // An account without a password takes the empty text as its current one.
    route("/cloud-basic/cloud/v2/user/resetPassword", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const base::Json body = bodyOf(request);
        // Compared as optionals, so a text that can't be decrypted does not pass for the empty
        // password of an account that has none.
        if (sentPassword(text(body, "currentPassword")) != user->password) return failure(-2001, "Wrong password");
        const std::optional<std::string> next = sentPassword(text(body, "newPassword"));
        // The new password is known to be present when the repeated one is compared, so an
        // unreadable repetition counts as a mismatch. Nothing is stored until all three tests
        // pass.
        if (!next || !signUpPasswordAllowed(*next) || sentPassword(text(body, "rePassword")) != next) {
            return failure(kBadParameter, "Invalid password");
        }
        user->password = *next;
        return ok();
    });
    route("/cloud-basic/cloud/v2/oauth/login", [](const RecordedRequest&) {
        return failure(-2001, "No account is linked to this sign-in");
    });
}

void InMemoryControlPlane::routeAccountChanges() {
    route("/cloud-basic/cloud/v3/auth/user", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const base::Json body = bodyOf(request);
        // The id must be the asker's own, so a token can't rename another account.
        if (text(body, "id") != user->id || text(body, "username").empty()) {
            return failure(kBadParameter, "Invalid user");
        }
        const std::int64_t nowMs = epochMs(base::clock().now());
        // An account not renamed before has no time stored and may rename at once. After a rename
        // the wait is 365 days, or 31,536,000,000 ms, which needs 64 bits.
        if (user->renamedAtMs && nowMs - *user->renamedAtMs < kRenameAllowanceMs) {
            return failure(kRenameAllowanceUsed, "The username can be changed once a year");
        }
        // The record is kept under its sign-in name; only the shown name changes.
        user->username = text(body, "username");
        user->renamedAtMs = nowMs;
        return ok();
    });
    // Letter case is ignored. An empty first address matches nothing, so an account without an
    // email can't be confirmed by sending none.
    const auto sameAddress = [](const std::string& a, const std::string& b) {
        return !a.empty() && QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
    };
    route("/cloud-api/cloud/user/original/send", [this, sameAddress](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        if (!sameAddress(argument(request, bodyOf(request), "email"), user->email)) {
            return failure(kBadParameter, "Not the account's email");
        }
        EmailChange& change = _emailChanges[user->username];
        // The whole change is replaced: asking for a code again drops an earlier confirmation and
        // a pending new address, and the steps start over.
        change = EmailChange{.currentCode = _mailbox.mailCode(user->email, kCurrentEmailMailKind)};
        return ok();
    });
    route("/cloud-api/cloud/user/original/email", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        EmailChange& change = _emailChanges[user->username];
        const std::string code = argument(request, bodyOf(request), "emailcode");
        // The empty test is needed because a request without a code reads as "", which would
        // otherwise equal a code that was not issued or is already used.
        if (change.currentCode.empty() || code != change.currentCode) {
            return failure(kWrongEmailCode, "Incorrect verification code");
        }
        // The code works once; what remains is the confirmation, which the request for the new
        // address looks at.
        change.currentCode.clear();
        change.currentVerified = true;
        return ok();
    });
    route("/cloud-api/cloud/user/send", [this, sameAddress](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const std::string address = argument(request, bodyOf(request), "email");
        if (address.empty()) return failure(kBadParameter, "Missing email");
        for (const auto& [name, other] : _accounts) {
            // The asker's own record is skipped, so its present address is not reported as taken.
            if (&other != user && sameAddress(address, other.email)) return failure(kEmailTaken, "Email already in use");
        }
        EmailChange& change = _emailChanges[user->username];
        // The steps have a fixed order: confirm the old address, then ask for a code to the new
        // one. An account without an address has nothing to confirm and starts here.
        if (!user->email.empty() && !change.currentVerified) {
            return failure(kBadParameter, "Verify the current email first");
        }
        // Address and code are replaced together. Asking again with another address makes the
        // first code useless, while the confirmation of the old address still holds.
        change.newAddress = address;
        change.newCode = _mailbox.mailCode(address, kNewEmailMailKind);
        return ok();
    });
    route("/cloud-api/cloud/user/email", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const base::Json body = bodyOf(request);
        const auto change = _emailChanges.find(user->username);
        // The address must be the very text the code was sent to, letter case included, so a code
        // can't be used for a different address.
        if (change == _emailChanges.end() || change->second.newCode.empty() ||
            text(body, "email") != change->second.newAddress || text(body, "emailcode") != change->second.newCode) {
            return failure(kWrongEmailCode, "Incorrect verification code");
        }
        // The address is copied into the account before the change is erased. Erasing it ends the
        // confirmation too, so the next change starts from the first step.
        user->email = change->second.newAddress;
        _emailChanges.erase(change);
        return ok();
    });
    route("/cloud-api/cloud/user/delete/send-email", [this, sameAddress](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        if (!sameAddress(text(bodyOf(request), "email"), user->email)) {
            return failure(kBadParameter, "Not the account's email");
        }
        // This only sends the code; the account itself is left as it is.
        _mailbox.mailCode(user->email, kDeleteAccountMailKind);
        return ok();
    });
}

void InMemoryControlPlane::routeDevices() {
    // Wraps an action on one device in what its path needs first: a signed-in user, a device of
    // that user, and a pending list without expired codes. An action may therefore take the device
    // as found and the codes as current.
    const auto withDevice = [this](const char* path, const char* macKey,
                                   std::function<ScriptedReply(DeviceRecord&, const base::Json&)> action) {
        // The action is copied into the handler, which outlives this function. The key is kept as
        // a bare pointer, so callers must pass a string literal.
        route(path, [this, macKey, action](const RecordedRequest& request) {
            if (!account(request)) return failure(10000002, "Token invalid");
            const base::Json body = bodyOf(request);
            // The MAC may come in the body or in the query, under a field name that differs from
            // path to path.
            DeviceRecord* found = device(request, argument(request, body, macKey));
            if (!found) return failure(kBadParameter, "Device not found");
            expireDynamicCodes(*found);
            return action(*found, body);
        });
    };
    route("/inc/m-lumvale/device/v1/list", [this](const RecordedRequest& request) {
        const AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        base::Json groups = {{"primaryDeviceList", base::Json::array()},
                             {"secondaryDeviceList", base::Json::array()},
                             {"normalZuDeviceList", base::Json::array()}};
        // The group names the list: "primary" goes into "primaryDeviceList". All three lists exist
        // from the start, so an empty group is answered as an empty array.
        for (const DeviceRecord& d : user->devices) groups[d.group + "DeviceList"].push_back(device_answers::listEntry(d));
        return ok(std::move(groups));
    });
    route("/inc/m-lumvale/device/v1/count", [this](const RecordedRequest& request) {
        const AccountRecord* user = account(request);
        return user ? ok(user->devices.size()) : failure(10000002, "Token invalid");
    });
    withDevice("/inc/m-lumvale/device/v1/simpleInfo", "deviceMac",
               [](DeviceRecord& d, const base::Json&) { return ok(device_answers::simpleInfo(d)); });
    withDevice("/inc/m-lumvale/device/v1/secondary/list", "primaryDeviceMac",
               [](DeviceRecord& d, const base::Json&) { return ok(device_answers::clientList(d)); });
    withDevice("/inc/m-lumvale/device/v1/access/dynamic-code/list", "deviceMac",
               [](DeviceRecord& d, const base::Json&) {
                   return ok(device_answers::pendingCodes(d, epochMs(base::clock().now())));
               });
    withDevice("/inc/m-lumvale/device/v1/dynamic-code/expired/list", "primaryDeviceMac",
               [](DeviceRecord& d, const base::Json&) { return ok(device_answers::expiredCodes(d)); });
    withDevice("/inc/m-lumvale/device/v1/access/dynamic-code/generate", "primaryDeviceMac",
               [this](DeviceRecord& d, const base::Json&) {
                   // The limit is a successful reply that names it.
                   if (d.dynamicCodes.size() >= kPendingDynamicCodeLimit) {
                       return ok({{"errorCode", kDynamicCodeLimitReached}});
                   }
                   // Also enters the code among the access codes, so it opens the device's network
                   // as soon as the reply leaves.
                   const std::string code = addDynamicCode(d);
                   const std::int64_t seconds = kDynamicCodeMinutes * 60;
                   // 30 minutes are 1800 seconds, stored as an end time 1,800,000 ms ahead. The
                   // remainder is answered once here and worked out from the end time whenever the
                   // codes are listed.
                   d.dynamicCodes.push_back({{"accessCode", code},
                                             {"clientAlias", ""},
                                             {"expiresAtMs", epochMs(base::clock().now()) + seconds * 1000},
                                             {"defaultExpirationMinutes", kDynamicCodeMinutes}});
                   return ok({{"errorCode", nullptr},
                              {"dynamicCode", code},
                              {"expirationRemainder", seconds},
                              {"clientName", ""},
                              {"clientAlias", ""},
                              {"defaultExpirationMinutes", kDynamicCodeMinutes}});
               });
    withDevice("/inc/m-lumvale/device/v1/access/dynamic-code/clientAlias", "mac",
               [](DeviceRecord& d, const base::Json& body) {
                   for (base::Json& code : d.dynamicCodes) {
                       if (code["accessCode"] == body.value("accessCode", "")) {
                           // The alias waits on the code; the client that joins with the code
                           // receives it as its own alias.
                           code["clientAlias"] = body.value("clientAlias", "");
                           return ok();
                       }
                   }
                   return failure(kBadParameter, "Access code not found");
               });
    withDevice("/inc/m-lumvale/device/v1/access/dynamic-code", "mac", [this](DeviceRecord& d, const base::Json& body) {
        const std::string code = body.value("code", "");
        // Matching entries are moved behind the kept ones but not yet cut off, so a code that is
        // not pending leaves the list unchanged.
        const auto removed = std::remove_if(d.dynamicCodes.begin(), d.dynamicCodes.end(),
                                            [&](const base::Json& c) { return c["accessCode"] == code; });
        if (removed == d.dynamicCodes.end()) return failure(kBadParameter, "Access code not found");
        d.dynamicCodes.erase(removed, d.dynamicCodes.end());
        // A removed code is listed with the expired ones; it carries no alias, which is answered
        // as an empty text.
        d.expiredCodes.push_back({{"accessCode", code}});
        // Without this the code would still open the network although no list shows it as pending.
        _accessCodes.erase(code);
        return ok();
    });
    withDevice("/inc/m-lumvale/device/v1/dynamic-code/expired", "deviceMac", [](DeviceRecord& d, const base::Json&) {
        // Forgets the whole history, not just the five codes the list answers; pending codes are
        // untouched.
        d.expiredCodes = base::Json::array();
        return ok(true);
    });
    withDevice("/inc/m-lumvale/device/v1/rename", "mac", [](DeviceRecord& d, const base::Json& body) {
        // A body without a new name leaves the old one and still succeeds.
        d.name = body.value("newName", d.name);
        return ok();
    });
    withDevice("/inc/m-lumvale/device/v1/client/remove", "primaryDeviceMac", [this](DeviceRecord& d, const base::Json& body) {
        auto& clients = d.clients;
        const std::string id = body.value("secondaryId", "");
        // Both the id and the type must match, so a right id with a wrong or missing type finds
        // nothing.
        const auto removed = std::remove_if(clients.begin(), clients.end(), [&](const base::Json& c) {
            return c["secondaryId"] == id && c["secondaryType"] == body.value("secondaryType", "");
        });
        if (removed == clients.end()) return failure(kBadParameter, "Client not found");
        clients.erase(removed, clients.end());
        // Removing a client ends its membership of the device's network.
        std::erase(_joined[std::string(kClientPrincipal) + id], deviceNetworkId(d));
        return ok();
    });
    withDevice("/inc/m-lumvale/device/v1/client/rename", "primaryDeviceMac", [](DeviceRecord& d, const base::Json& body) {
        for (base::Json& client : d.clients) {
            if (client["secondaryId"] == body.value("secondaryId", "")) {
                // Replaces the alias and leaves the registered name; a missing alias clears it,
                // and the list shows the name again.
                client["aliasName"] = body.value("aliasName", "");
                return ok();
            }
        }
        return failure(kBadParameter, "Client not found");
    });
    route("/inc/m-lumvale/device/v1/unbind", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const std::string mac = text(bodyOf(request), "mac");
        const auto before = user->devices.size();
        // Whether anything was removed shows in the size, so a MAC that is not the user's is
        // refused and nothing changes.
        std::erase_if(user->devices, [&](const DeviceRecord& d) { return d.mac == mac; });
        return before == user->devices.size() ? failure(kBadParameter, "Device not found") : ok();
    });
    route("/inc/m-lumvale/device/v1/bind-code/bind", [this](const RecordedRequest& request) {
        AccountRecord* user = account(request);
        if (!user) return failure(10000002, "Token invalid");
        const auto code = _bindCodes.find(text(bodyOf(request), "bindCode"));
        if (code == _bindCodes.end()) {
            // A wrong code is a successful reply with "verifyResult" false. The lock time is sent
            // each time, as null until a refusal locks.
            return ok({{"verifyResult", false}, {"lockTime", lockAfterRefusal(_refusedBindCodes[user->username])}});
        }
        // The device is copied to the user before the code is erased, since erasing destroys the
        // stored device. A binding code thus works once.
        user->devices.push_back(code->second);
        _bindCodes.erase(code);
        _refusedBindCodes.erase(user->username);
        return ok({{"verifyResult", true}, {"lockTime", nullptr}});
    });
    // Both paths get the same handler, and neither asks for a token here.
    for (const char* path : {"/inc/m-lumvale/device/v1/product/image", "/inc/m-lumvale/p/device/v1/product/image"}) {
        // The picture is served on the origin the client reached this control plane at.
        route(path, [](const RecordedRequest& request) {
            const std::string model = request.queryValue("model").value_or("");
            if (model.empty()) return failure(kBadParameter, "Missing model");
            const std::string host = request.header("Host").value_or("localhost");
            return ok({{"model", model}, {"frontViewUrl", product_pictures::address(host, model)}});
        });
    }
}

void InMemoryControlPlane::routeSignIn() {
    // Finds an account by shown user name or by email. The empty name matches nobody; without that
    // test it would find an account that has no email.
    const auto findAccount = [this](const std::string& name) {
        return std::find_if(_accounts.begin(), _accounts.end(), [&](const auto& entry) {
            return !name.empty() && (entry.second.username == name || entry.second.email == name);
        });
    };
    route("/cloud-basic/cloud/v2/auth/login", [this, findAccount](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        const auto found = findAccount(text(body, "name"));
        if (found == _accounts.end()) return failure(-2001, "Wrong user name or password");
        const AccountRecord& account = found->second;
        // Decided before the password is looked at, so a linked account is sent to its provider
        // even when the password is right. The info names that provider.
        if (account.linkedProvider) {
            ScriptedReply linked = failure(10001056, "The user's email is a verification email");
            linked.info = *account.linkedProvider;
            return linked;
        }
        // Must come before the comparison: a password that can't be decrypted reads as empty and
        // would otherwise equal the empty one stored.
        if (account.password.empty()) return failure(10001057, "The user has not set a password");
        if (clearPassword(text(body, "password")) != account.password) {
            return failure(-2001, "Wrong user name or password");
        }
        // The token gets the key of the map, not the user name: a rename changes the name but
        // leaves the key, under which account() finds the record.
        if (!account.twoStepVerification) return ok(signIn(found->first));
        return twoStepChallenge(account);
    });
    // The second step's code goes by mail to the account the query names.
    route("/cloud-api/cloud/send/email", [this, findAccount](const RecordedRequest& request) {
        const std::string email = request.queryValue("email").value_or("");
        const std::string username = request.queryValue("username").value_or("");
        if (email.empty() && username.empty()) return failure(kBadParameter, "Missing email");
        // The email is tried first and the user name only if it finds nobody; an empty one is
        // skipped by findAccount itself.
        auto found = findAccount(email);
        if (found == _accounts.end()) found = findAccount(username);
        if (found == _accounts.end()) return failure(kBadParameter, "Account not found");
        _twoStep.mailCode(found->first, found->second.email);
        return ok();
    });
    // A reset link goes by mail to an account's address; an unknown address gets the same
    // answer and no mail. The request must name the client and the web origin.
    route("/cloud-basic/cloud/v3/auth/password/reset", [this, findAccount](const RecordedRequest& request) {
        if (auto refused = refuseWithoutClientOrigin(request)) return *refused;
        const std::string email = request.queryValue("email").value_or("");
        if (email.empty()) return failure(kBadParameter, "Missing email");
        const auto found = findAccount(email);
        // The lookup also matches user names, so the address is compared once more: a user name
        // sent as the email gets the usual answer and no mail.
        if (found != _accounts.end() && found->second.email == email) {
            _mailbox.deliver({.address = email, .kind = kPasswordResetMailKind, .code = "reset-" + found->first});
        }
        return ok();
    });
    route("/cloud-basic/cloud/v2/user/check", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        // The user token is issued only here for an account with a second step; a wrong code or
        // challenge leaves the client without one.
        const std::optional<std::string> username = _twoStep.check(text(body, "token"), text(body, "code"));
        return username ? ok(signIn(*username)) : failure(-2011, "2FA code error");
    });
}

// Starts the second step in place of a user token. The client gets a challenge to send back with
// its code, and the contact details from which it can ask for the mail.
ScriptedReply InMemoryControlPlane::twoStepChallenge(const AccountRecord& account) {
    const base::Json contact{{"email", account.email}, {"username", account.username}};
    ScriptedReply challenge;
    // Sent as a raw body because the message is an object here, which the envelope's text field
    // can't hold. Some accounts get the same object written out as a text, so that both forms can
    // be met.
    challenge.rawBody = QByteArray::fromStdString(
        base::Json{{"code", -2010},
                   {"msg", account.contactDetailsAsText ? base::Json(contact.dump()) : contact},
                   {"info", _twoStep.issueChallenge(account.username)}}
            .dump());
    return challenge;
}

namespace {

constexpr std::int64_t kOAuthCertificationFailed = 10000063;
constexpr std::int64_t kOAuthNeedBind = 10000065;
constexpr std::int64_t kOAuthBindExpired = 10000066;
constexpr std::int64_t kOAuthEmailHasBind = 10000067;
constexpr std::int64_t kOAuthPasswordMismatch = -2003;

// Makes a value fit for a query: "&", "=" and "%" in it can't be taken for separators or escapes.
std::string percentEncoded(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Lets a stored provider such as " Google" equal the "google" of a request.
std::string lowerTrimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toLower().toStdString();
}

}  // namespace

void InMemoryControlPlane::routeOAuth() {
    route("/cloud-basic/cloud/v2/oauth/login", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        const std::string type = text(body, "authorizationType");
        // Without a provider to redeem the code at, each third-party sign-in fails as if its
        // certification had failed.
        if (!_signInProvider || (type != "google" && type != "apple")) {
            return failure(kOAuthCertificationFailed, "Third-party certification service certification failed");
        }
        const bool apple = type == "apple";
        // Apple's web sign-in is told apart by its system type, and redeemed with the
        // control plane's own Services ID; Google's with the client's desktop id.
        if (apple && text(body, "systemType") != "android") {
            return failure(kOAuthCertificationFailed, "Third-party certification service certification failed");
        }
        const std::optional<SignInIdentity> identity = _signInProvider->redeem(
            apple ? SignInProvider::apple : SignInProvider::google, text(body, "authorizationCode"),
            apple ? _appleClientId : text(body, "oauthClientId"), text(body, "redirectUrl"));
        if (!identity) {
            return failure(kOAuthCertificationFailed, "Third-party certification service certification failed");
        }
        // The identity's address decides which account is meant, not anything the client says
        // about itself.
        auto found = std::find_if(_accounts.begin(), _accounts.end(),
                                  [&](const auto& entry) { return entry.second.email == identity->email; });
        if (found == _accounts.end()) {
            // A first sign-in makes the account, linked to the provider.
            addAccount({.id = "u-" + std::to_string(++_sequence),
                        .username = identity->email,
                        .email = identity->email,
                        .linkedProvider = type});
            // The new account is stored under its address as the name, so this lookup finds it.
            // Being linked already, it passes the binding test below.
            found = _accounts.find(identity->email);
        }
        const AccountRecord& account = found->second;
        const bool linked = account.linkedProvider && lowerTrimmed(*account.linkedProvider) == type;
        // Either tie is enough. An account made with a password has neither at first, so the
        // client gets a ticket to bind with; once a binding has passed, the same sign-in goes
        // through.
        if (!linked && !account.boundProviders.contains(type)) {
            ScriptedReply bind;
            // A raw body, because the ticket stands beside code, message and info, where the
            // envelope has no field for it.
            bind.rawBody = QByteArray::fromStdString(
                base::Json{{"code", kOAuthNeedBind},
                           {"msg", "The user's mailbox already has an account. Please bind it"},
                           {"info", account.email},
                           {"oauthBindTicket", issueBindTicket(account.email, type)}}
                    .dump());
            return bind;
        }
        if (account.twoStepVerification) return twoStepChallenge(account);
        return ok(signIn(found->first));
    });
    // Apple posts its answer here from the browser; the browser is sent on to the
    // client's loopback address carried in the state, and nowhere else.
    route("/cloud-basic/cloud/v2/oauth/apple/callback", [](const RecordedRequest& request) {
        const base::Json form = bodyOf(request);
        const std::string state = text(form, "state");
        constexpr std::string_view kMarker = "__redirect__";
        const std::size_t marker = state.find(kMarker);
        // The target is what follows the marker, percent-decoded: for a state starting
        // "s1__redirect__" the marker is at 2 and 12 characters long, so the target starts at 14.
        // Without a marker it is empty.
        const std::string target =
            marker == std::string::npos
                ? ""
                : QByteArray::fromPercentEncoding(QByteArray::fromStdString(state.substr(marker + kMarker.size())))
                      .toStdString();
        // The method and the target are tested before anything is sent on; a refusal is a real
        // HTTP 400 page, since a browser reads it and not the client.
        if (request.method != "POST" || !isLoopbackRedirect(target)) {
            ScriptedReply refused;
            refused.httpStatus = 400;
            refused.contentType = "text/html; charset=utf-8";
            refused.rawBody = "<html><body><p>Invalid sign-in callback</p></body></html>";
            return refused;
        }
        const std::string code = text(form, "code");
        // An empty or missing code means the sign-in failed, and the provider's error goes to the
        // client in its place.
        const std::string outcome = code.empty() ? "error=" + percentEncoded(text(form, "error")) : "code=" + percentEncoded(code);
        ScriptedReply redirect;
        redirect.httpStatus = 302;
        redirect.contentType = "text/html; charset=utf-8";
        redirect.rawBody = "<html><body><p>Redirecting</p></body></html>";
        // The state goes back whole, marker and target included. It is encoded anew, so a "%"
        // already in it becomes "%25" and decoding once restores the text.
        redirect.location = QByteArray::fromStdString(target + "/?" + outcome + "&state=" + percentEncoded(state));
        return redirect;
    });
}

std::string InMemoryControlPlane::issueBindTicket(const std::string& email, const std::string& provider) {
    // Drawn from the system's generator, not from the seeded one, so tickets differ between runs
    // and do not shift the sequence of codes.
    std::string ticket = "bind-" + std::to_string(QRandomGenerator::system()->generate64());
    // The ticket holds the address and provider it was issued for, so a later binding can be
    // checked without redeeming the provider's code again.
    _bindTickets[ticket] = {email, provider, base::clock().now() + kBindTicketLifetime};
    return ticket;
}

void InMemoryControlPlane::routeOAuthBind() {
    // The sign-in is known by the ticket this control plane issued, or else by the
    // provider's code, redeemed as a sign-in redeems it; it must name the account's
    // address. A ticket stays usable until it expires or a binding passes.
    route("/cloud-basic/cloud/v2/oauth/bind", [this](const RecordedRequest& request) {
        const base::Json body = bodyOf(request);
        const std::string type = text(body, "authorizationType");
        const std::string email = text(body, "authorizationEmail");
        const std::string ticket = text(body, "oauthBindTicket");
        // Made once because several checks below return it; the client can't tell from it which
        // one failed.
        const ScriptedReply uncertified =
            failure(kOAuthCertificationFailed, "Third-party certification service certification failed");
        if (!ticket.empty()) {
            const auto issued = _bindTickets.find(ticket);
            // A ticket is expired at the very moment of its end. An unknown ticket and an expired
            // one get the same answer.
            if (issued == _bindTickets.end() || issued->second.expiresAt <= base::clock().now()) {
                if (issued != _bindTickets.end()) _bindTickets.erase(issued);
                return failure(kOAuthBindExpired, "Binding timeout");
            }
            // A mismatch leaves the ticket in place, so the client may try again with the right
            // address and provider.
            if (issued->second.email != email || issued->second.provider != type) return uncertified;
        } else {
            if (!_signInProvider || (type != "google" && type != "apple")) return uncertified;
            const bool apple = type == "apple";
            const std::optional<SignInIdentity> identity = _signInProvider->redeem(
                apple ? SignInProvider::apple : SignInProvider::google, text(body, "authorizationCode"),
                apple ? _appleClientId : text(body, "oauthClientId"), text(body, "redirectUrl"));
            // The provider vouches for an address, and it must be the one the client asks to bind;
            // without this a sign-in could be bound to any account named in the body.
            if (!identity || identity->email != email) return uncertified;
        }
        const auto found = std::find_if(_accounts.begin(), _accounts.end(),
                                        [&](const auto& entry) { return entry.second.email == email; });
        if (found == _accounts.end()) return failure(kBadParameter, "Account not found");
        AccountRecord& account = found->second;
        // Tested before the password, so a second binding of the same provider is reported
        // whatever password is sent.
        if (account.boundProviders.contains(type)) {
            return failure(kOAuthEmailHasBind, "This mailbox has been bound to another account");
        }
        // Binding needs the account's own password, so an account without one can't be bound. A
        // wrong password keeps the ticket for another try.
        if (account.password.empty() || sentPassword(text(body, "password")) != account.password) {
            return failure(kOAuthPasswordMismatch, "User password not match");
        }
        account.boundProviders.insert(type);
        // The ticket has served once the binding is stored, even if a second step still stands
        // between the client and its token.
        if (!ticket.empty()) _bindTickets.erase(ticket);
        if (account.twoStepVerification) return twoStepChallenge(account);
        return ok(signIn(found->first));
    });
}
