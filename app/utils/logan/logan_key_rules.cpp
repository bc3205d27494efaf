/*
 * Decides, by name alone, how the value of a log key is to be masked. Literal tables of normalised
 * names become QString sets on first use and are handed out as spans, both for callers that scan
 * text and for the predicates at the end. A raw key must first go through normalizeKey or
 * normalizeKeyInto, since the predicates compare characters exactly and would miss "Set-Cookie".
 * Full-mask tests work on key endings and are overruled by the preserved set; the partial and
 * network tests are plain suffix tests.
 */
#include "app/utils/logan/logan_key_rules.h"

#include "app/utils/logan/logan_sanitizer_internal.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumvale {

namespace logan_keys {
namespace {

template <std::size_t N>
std::array<QString, N> keys(const char16_t* const (&members)[N]) {
    std::array<QString, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = QString::fromUtf16(members[i]);
    return out;
}

// "authorizationcode" is the one-time OAuth code: it is redacted like "codeverifier",
// never kept in clear; so is "otp", a live second-factor code.
const char16_t* const kFullMask[] = {
    u"token",     u"guesttoken",   u"idtoken",      u"authorization",     u"usertoken",
    u"accesstoken", u"refreshtoken", u"password",   u"privatekey",        u"presharedkey",
    u"apikey",    u"secret",       u"cookie",       u"setcookie",         u"session",
    u"sessionid", u"signature",    u"sign",         u"oauthtoken",        u"codeverifier",
    u"authorizationcode", u"oauthbindticket", u"verificationcode", u"emailcode", u"accesscode",
    u"dynamiccode", u"otp",
};
// These match as whole keys only. "authorizationtype" has to be here because isFullMaskKey would
// otherwise catch it through the "authorization" it contains.
const char16_t* const kPreserved[] = {
    u"state",    u"nonce",    u"globalinternetexitname",
    u"authorizationtype", u"devicename", u"deviceid", u"networkname", u"networkid",
};
// Long names such as "serverwireguardpublickey" are not redundant beside "publickey": the suffix
// test would find them, but replaceKeyValues in its keyValue shape needs the whole key to be a
// member.
const char16_t* const kPartialMask[] = {
    u"email",     u"phone",     u"clientid",           u"androidid",
    u"idfv",      u"mac",       u"macaddress",         u"bssid",
    u"shareid",   u"publickey", u"wireguardpublickey", u"serverwireguardpublickey",
    u"connectionid", u"domain", u"serial",             u"serialnumber",
    // Whoever holds the whole client key can sign guest-token requests as this installation.
    u"clientkey",
};
// The sets can overlap under suffix matching: "macaddress" is a partial-mask member and also ends
// with "address", so the order in which a caller asks matters.
const char16_t* const kNetwork[] = {
    u"ip",        u"host",       u"publicip",   u"serverpublicip", u"wanip",
    u"serverwanip", u"localip",  u"endpoint",   u"address",        u"dns",
    u"source",    u"target",     u"channelip",  u"virtualip",      u"bypassips",
    u"firewallbypasstargets", u"firewallbypass", u"lancidr", u"allowedips", u"allowedip",
};
// One-time codes: access, binding and two-factor codes.
const char16_t* const kCode[] = {u"code", u"bindcode"};
const char16_t* const kTunnelSecret[] = {u"privatekey", u"presharedkey"};
const char16_t* const kTunnelPublic[] = {u"publickey"};
const char16_t* const kTunnelEndpoint[] = {u"endpoint"};

// Each set as QStrings, built once at its first use.
template <const auto& members>
std::span<const QString> built() {
    // One static array exists per table, so the returned span stays valid and its data pointer
    // never changes. The key-value scan relies on that, as it caches its lookup tables by this
    // pointer.
    static const auto set = keys(members);
    return set;
}

// The members of several sets, one set after the other, built once at their first use.
template <const auto&... sets>
std::span<const QString> joined() {
    static const std::vector<QString> all = [] {
        // The fold over the comma operator runs left to right, so member indexes follow the order
        // of the template arguments.
        std::vector<QString> out;
        (..., [&out] { for (const char16_t* member : sets) out.push_back(QString::fromUtf16(member)); }());
        return out;
    }();
    return all;
}

// Plain comparisons of normalised keys (ASCII), cheaper than QString's for such short texts.
bool same(QStringView a, QStringView b) {
    // The size test must come first, because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
bool endsWith(QStringView key, QStringView member) {
    return key.size() >= member.size() && same(key.last(member.size()), member);
}

bool contains(std::span<const QString> set, QStringView key) {
    return std::any_of(set.begin(), set.end(), [&key](const QString& member) { return same(member, key); });
}

// There is no minimum length here, so a short member reaches far: "ip" also matches "clientip".
bool equalsOrEndsWithMember(std::span<const QString> set, QStringView key) {
    if (key.isEmpty()) return false;
    return std::any_of(set.begin(), set.end(), [&key](const QString& member) { return endsWith(key, member); });
}

}  // namespace

std::span<const QString> fullMaskKeys() { return built<kFullMask>(); }
std::span<const QString> preservedKeys() { return built<kPreserved>(); }
std::span<const QString> partialMaskKeys() { return built<kPartialMask>(); }
std::span<const QString> networkKeys() { return built<kNetwork>(); }
std::span<const QString> codeKeys() { return built<kCode>(); }
std::span<const QString> tunnelSecretKeys() { return built<kTunnelSecret>(); }
std::span<const QString> tunnelPublicKeys() { return built<kTunnelPublic>(); }
std::span<const QString> tunnelEndpointKeys() { return built<kTunnelEndpoint>(); }
// Indexes 0 to 16 are partial-mask members and 17 to 36 network members. The scan accepts at most
// 64 members in one set.
std::span<const QString> partialMaskThenNetworkKeys() { return joined<kPartialMask, kNetwork>(); }
std::span<const QString> tunnelKeys() { return joined<kTunnelSecret, kTunnelPublic, kTunnelEndpoint>(); }

// The result is a view into `out`, so it lives only as long as that buffer. Characters outside
// ASCII letters and digits are dropped, which can leave it empty.
QStringView normalizeKeyInto(QStringView key, std::span<char16_t> out) {
    std::size_t length = 0;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z')) out[length++] = u;
        else if (u >= 'A' && u <= 'Z') out[length++] = static_cast<char16_t>(u + 32);
    }
    return QStringView(out.data(), static_cast<qsizetype>(length));
}

QString normalizeKey(QStringView key) {
    QString out(key.size(), Qt::Uninitialized);
    const qsizetype length =
        normalizeKeyInto(key, std::span(reinterpret_cast<char16_t*>(out.data()), static_cast<std::size_t>(out.size()))).size();
    out.truncate(length);
    return out;
}

bool isPreservedKey(QStringView key) { return contains(preservedKeys(), key); }

// Whether `key` is a full-mask member, ends with one of six or more characters, or ends with
// "token". The members are looked at only among those that end with the key's last character.
bool endsLikeFullMaskMember(QStringView key) {
    // The views point into the static set behind fullMaskKeys(), so they stay valid. Indexing by
    // the last character needs ASCII members.
    static const std::array<std::vector<QStringView>, 128> membersByLast = [] {
        std::array<std::vector<QStringView>, 128> byLast;
        for (const QString& member : fullMaskKeys()) byLast[member.back().unicode()].push_back(member);
        return byLast;
    }();
    // An empty key has no last character; isFullMaskKey returns before calling this with one.
    const char16_t last = key.back().unicode();
    if (last >= membersByLast.size()) return false;
    for (const QStringView member : membersByLast[last]) {
        // Shorter members must be the whole key: "sign" matches but "design" does not, while
        // "userpassword" matches through "password".
        if ((member.size() >= 6 || member.size() == key.size()) && endsWith(key, member)) return true;
    }
    return endsWith(key, u"token");
}

bool isFullMaskKey(QStringView key) {
    if (key.isEmpty()) return false;
    // The length test spares short keys the search, as "password", the shorter word, has 8
    // characters. This branch catches words that are not at the end, as in "passwordhash".
    const bool fullMask = endsLikeFullMaskMember(key) ||
                          (key.size() >= 8 && (logan_sanitizer::holds(key, u"authorization") ||
                                               logan_sanitizer::holds(key, u"password")));
    return fullMask && !isPreservedKey(key);
}

bool isPartialMaskKey(QStringView key) { return equalsOrEndsWithMember(partialMaskKeys(), key); }

bool isNetworkMaskKey(QStringView key) { return equalsOrEndsWithMember(networkKeys(), key); }

bool isCodeKey(QStringView key) { return contains(codeKeys(), key); }

}  // namespace logan_keys

}  // namespace lumvale
