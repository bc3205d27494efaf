#include "app/utils/logan/logan_file_sanitizer.h"

#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_key_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

std::string text(const std::string& input) { return LoganFileSanitizer::sanitizeText(input); }

// ---- Keys ----

enum class KeyClass { none, fullMask, preserved, partialMask, network };

KeyClass classify(const char* key) {
    const QString k = logan_keys::normalizeKey(QString::fromUtf8(key));
    if (logan_keys::isPreservedKey(k)) return KeyClass::preserved;
    if (logan_keys::isFullMaskKey(k)) return KeyClass::fullMask;
    if (logan_keys::isPartialMaskKey(k)) return KeyClass::partialMask;
    if (logan_keys::isNetworkMaskKey(k)) return KeyClass::network;
    return KeyClass::none;
}

TEST(LoganKeys, NormalisationKeepsLettersAndDigitsInLowerCase) {
    for (const char* form : {"Set-Cookie", "set_cookie", "SETCOOKIE", "set cookie", "Set.Cookie!"}) {
        EXPECT_EQ(logan_keys::normalizeKey(QString::fromUtf8(form)), QStringLiteral("setcookie")) << form;
    }
    EXPECT_EQ(logan_keys::normalizeKey(QStringLiteral("Wi-Fi 6E \u00e9t\u00e9")), QStringLiteral("wifi6et"));
}

TEST(LoganKeys, ClassesFollowTheSetsAndTheirSuffixRules) {
    const std::vector<std::pair<const char*, KeyClass>> cases = {
        {"Set-Cookie", KeyClass::fullMask},
        {"xsession", KeyClass::fullMask},       // ends with a member of 6 or more characters
        {"userPassword", KeyClass::fullMask},   // contains "password"
        {"proxyAuthorizationHeader", KeyClass::fullMask},
        {"x-api-token", KeyClass::fullMask},    // ends with "token"
        {"mysign", KeyClass::none},             // "sign" is too short to count as a suffix
        {"sign", KeyClass::fullMask},
        {"authorizationCode", KeyClass::fullMask},
        {"authorizationType", KeyClass::preserved},
        {"deviceId", KeyClass::preserved},
        {"state", KeyClass::preserved},
        {"otp", KeyClass::fullMask},            // a live second-factor code
        {"clientKey", KeyClass::partialMask},   // the guest-token signing secret
        {"userEmail", KeyClass::partialMask},
        {"wireGuardPublicKey", KeyClass::partialMask},
        {"serverPublicIP", KeyClass::network},
        {"zip", KeyClass::network},             // every key that ends in "ip"
        {"code", KeyClass::none},
        {"", KeyClass::none},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(classify(key), expected) << key;
}

// ---- Structured masking: one value under one key ----

struct Leaf {
    const char* key;
    Json value;
    Json expected;
};

class StructuredLeaf : public ::testing::TestWithParam<Leaf> {};

TEST_P(StructuredLeaf, IsMaskedByItsKey) {
    const Leaf& leaf = GetParam();
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured(leaf.value, std::string_view(leaf.key)), leaf.expected)
        << leaf.key << " " << leaf.value.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Maskers, StructuredLeaf,
    ::testing::Values(
        // e-mail: first character of the local part and the whole domain
        Leaf{"email", "alice@example.com", "a***@example.com"},
        Leaf{"userEmail", "a@example.com", "<redacted>@example.com"},
        Leaf{"email", "no-at-sign", "no-***ign"},
        Leaf{"email", "@x.com", "<redacted>"},
        Leaf{"email", "bob@", "<redacted>"},
        // phone: 3 + "****" + 4 digits, separators dropped; fewer than 7 digits by edges
        Leaf{"phone", "+86 138-1234-5678", "861****5678"},
        Leaf{"phone", "123-4567", "123****4567"},
        Leaf{"phone", "12-345", "<redacted>"},
        Leaf{"phone", "12-34-5", "12-***4-5"},
        // MAC
        Leaf{"mac", "AA:BB:CC:DD:EE:FF", "AA:BB:**:**:**:FF"},
        Leaf{"macAddress", "AA-BB-CC-DD-EE-FF", "aabb***eeff"},
        Leaf{"bssid", "aabbccddeeff", "aabb***eeff"},
        Leaf{"mac", "not-a-mac-at-all", "not***all"},
        // public keys keep 8 + 6 characters; 14 or fewer disappear
        Leaf{"wireGuardPublicKey", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefg=", "ABCDEFGH***cdefg="},
        Leaf{"publicKey", "ABCDEFGHIJKLMN", "<redacted>"},
        Leaf{"publicKey", "ABCDEFGHIJKLMNO", "ABCDEFGH***JKLMNO"},
        // other partial keys by 3 + 3 edges; numbers become texts
        Leaf{"clientId", "abcdefgh", "abc***fgh"},
        Leaf{"clientKey", "5f2c9a7e-1b34-4d8e-9c1a-0e6f3b2d7a91", "5f2***a91"},
        Leaf{"otp", "123456", "<redacted>"},
        Leaf{"otp", 123456, "<redacted>"},
        Leaf{"serialNumber", 123456789, "123***789"},
        Leaf{"shareId", "abcdef", "<redacted>"},
        // network values
        Leaf{"ip", "192.168.1.23", "192.168.1.*"},
        Leaf{"lanCidr", "10.0.0.0/8", "10.0.0.*/8"},
        Leaf{"allowedIp", "0.0.0.0/0", "0.0.0.0/0"},
        Leaf{"allowedIp", "0.0.0.0", "0.0.0.*"},
        Leaf{"allowedIps", "2001:db8:85a3:0:0:8a2e:370:7334/64", "2001:db8:85a3:0::*/64"},
        Leaf{"allowedIps", "::/0", "::/0"},
        Leaf{"ip", "fe80::1", "fe80:1::*"},
        Leaf{"ip", "::", "::*"},
        Leaf{"endpoint", "1.2.3.4:51820", "1.2.3.*:51820"},
        Leaf{"endpoint", "vpn.example.com:51820", "vpn***com:51820"},
        Leaf{"host", "api.example.com", "api***com"},
        Leaf{"host", "localhost", "localhost"},
        Leaf{"host", true, "true"},
        Leaf{"dns", 8, "8"},
        // already masked values and preserved keys stay
        Leaf{"email", "a***@x.com", "a***@x.com"},
        Leaf{"ip", "10.1.2.*", "10.1.2.*"},
        Leaf{"note", "<omitted>", "<omitted>"},
        Leaf{"networkName", "bob@example.com 10.1.2.3", "bob@example.com 10.1.2.3"},
        // full-mask keys take the whole value, whatever it is
        Leaf{"token", Json::object({{"a", 1}}), "<redacted>"},
        Leaf{"session", Json::array({1, 2}), "<redacted>"},
        Leaf{"x-api-token", nullptr, "<redacted>"},
        // other keys: numbers, booleans and none stay, texts are masked as free text
        Leaf{"count", 5, 5},
        Leaf{"ratio", 1.5, 1.5},
        Leaf{"ok", false, false},
        Leaf{"note", nullptr, nullptr},
        Leaf{"note", "mail bob@example.com from 10.1.2.3", "mail b***@example.com from 10.1.2.*"},
        Leaf{"payload", R"({"password":"pw","n":1})", R"({"password":"<redacted>","n":1})"}));

TEST(StructuredMasking, WalksMapsAndListsKeepingOrderAndNumberKinds) {
    const Json input = Json::parse(R"({"z":1,"user":{"email":"bob@example.com","age":30,"devices":[{"mac":"AA:BB:CC:DD:EE:FF","rssi":-40.0}]},"allowedIps":["10.0.0.0/24","::/0"],"a":null})");
    const Json expected = Json::parse(R"({"z":1,"user":{"email":"b***@example.com","age":30,"devices":[{"mac":"AA:BB:**:**:**:FF","rssi":-40.0}]},"allowedIps":["10.0.0.*/24","::/0"],"a":null})");
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured(input), expected);
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(input), expected.dump());
    EXPECT_NE(LoganFileSanitizer::stringifySanitized(input).find(R"("rssi":-40.0)"), std::string::npos);
}

TEST(StructuredMasking, StringifyGivesTextForNoneAndTexts) {
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(nullptr), "");
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized("token abc\nmail bob@example.com"),
              "token <redacted>\nmail b***@example.com");
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(42), "42");
}

TEST(StructuredMasking, RefusesValuesNestedTooDeeply) {
    Json deep = "x";
    for (int i = 0; i <= logan_json::kMaxDepth; ++i) deep = Json::array({deep});
    EXPECT_THROW(LoganFileSanitizer::sanitizeStructured(deep), logan_json::NestingTooDeep);

    // As text, such JSON is not decoded but masked as free text.
    std::string nested(300, '[');
    nested += R"("password=hunter2")";
    nested += std::string(300, ']');
    EXPECT_EQ(text(nested), std::string(300, '[') + R"("password=<redacted>")" + std::string(300, ']'));
}

// ---- Free text: each step alone ----

struct Step {
    const char* name;
    std::string input;
    std::string expected;
};

class FreeTextStep : public ::testing::TestWithParam<Step> {};

TEST_P(FreeTextStep, MasksWhatItMatches) {
    EXPECT_EQ(text(GetParam().input), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FreeTextStep,
    ::testing::Values(
        // 1: file paths survive whole, even with what looks like an address inside
        Step{"quoted drive path", R"(open "C:\Users\bob@example.com\10.1.2.3.txt" failed)",
             R"(open "C:\Users\bob@example.com\10.1.2.3.txt" failed)"},
        Step{"bare unix path", "read /Users/bob/bob@example.com/10.1.2.3, done", "read /Users/bob/bob@example.com/10.1.2.3, done"},
        Step{"UNC path", R"(share \\srv\bob@example.com ok)", R"(share \\srv\bob@example.com ok)"},
        Step{"file URL", "file:///tmp/10.1.2.3.log", "file:///tmp/10.1.2.3.log"},
        Step{"not a path", "dir=notes/10.1.2.3", "dir=notes/10.1.2.*"},
        Step{"quoted path without its closing quote", R"(open "C:\x\a@b.com)", R"(open "C:\x\a@b.com)"},
        Step{"drive joined to a word or digit", "xC:/a@b.com and 1:/a@b.com", "xC:/<redacted>@b.com and 1:/<redacted>@b.com"},
        Step{"file URL without a path", "file:/// a@b.com", "file:/// <redacted>@b.com"},
        Step{"paths in either quotes and any case", R"('/home/a b@c.de' "/tmp/" /HOME/bob/a@b.com)",
             R"('/home/a b@c.de' "/tmp/" /HOME/bob/a@b.com)"},
        Step{"path in a URL's fragment", R"(http://h/a?ip=1.2.3.4#/tmp/a@b.com and "/var/x@y.zz")",
             R"(http://h/a?ip=1.2.3.*#/tmp/<redacted>@b.com and "/var/x@y.zz")"},
        // 2: preserved values survive every later step
        Step{"preserved bare", "state=10.1.2.3 other=10.1.2.3", "state=10.1.2.3 other=10.1.2.*"},
        Step{"preserved quoted key", R"("deviceId": "bob@example.com")", R"("deviceId": "bob@example.com")"},
        Step{"preserved after brace", "{nonce: 13812345678}", "{nonce: 13812345678}"},
        Step{"preserved mid-line colon", "x nonce: 13812345678", "x nonce: 138****5678"},
        // 3: URLs
        Step{"url query and fragment",
             "GET https://h.example/cb?code=abc&state=xyz&email=bob%40example.com&n=1#access_token=t&x=y",
             "GET https://h.example/cb?code=<redacted>&state=xyz&email=b***%40example.com&n=1#access_token=<redacted>&x=y"},
        Step{"url repeated parameter", "https://h/p?sign=a&sign=b&q", "https://h/p?sign=<redacted>&sign=<redacted>&q"},
        Step{"url without parameters", "https://h.example/a/b", "https://h.example/a/b"},
        Step{"url that does not parse: left to the code pair", "https://h:port/?code=abc", "https://h:port/?code=<redacted>"},
        Step{"url scheme in capitals", "HTTPS://h/p?token=x", "HTTPS://h/p?token=<redacted>"},
        // 4-7
        Step{"cookie takes the line", "Cookie: a=b; c=d\nnext line", "Cookie: <redacted>\nnext line"},
        Step{"set-cookie", "set_cookie=sid=1; Path=/", "set_cookie=<redacted>"},
        Step{"authorization with scheme", "Authorization: Bearer abc.def ok", "Authorization: <redacted> ok"},
        Step{"bearer", "sent Bearer abc123, done", "sent Bearer <redacted>, done"},
        Step{"secret call", R"(setToken("abc") and password(hunter2))", R"(setToken("<redacted>") and password(<redacted>))"},
        Step{"cookie value after blank lines", "Set - cookie:\n\n  sid=1\nnext", "Set - cookie:\n\n  <redacted>\nnext"},
        Step{"authorization scheme without credentials", "authorization: Bearer", "authorization: <redacted>"},
        Step{"bearer joined to a word or without a token", "xBearer abc and Bearer", "xBearer abc and Bearer"},
        Step{"bearer token on the next line", "bearer\ntok", "Bearer <redacted>"},
        Step{"secret call with a blank argument", "token( ) next", "token(<redacted>) next"},
        Step{"secret call with blanks before a lone quote", R"(token( ") next)", R"(token(<redacted>") next)"},
        Step{"secret call closed by a quote and blanks", "getSecret('abc' ) x", "getSecret('<redacted>' ) x"},
        Step{"secret call with a quote inside", R"(password(a"b) c)", R"(password(a"b) c)"},
        // 8: listed full-mask keys, also written with blanks, "_" or "-"
        Step{"spaced key", "Private Key: abcdef", "Private Key: <redacted>"},
        Step{"quoted json member", R"({"password":"x", "n":1)", R"({"password":"<redacted>", "n":1)"},
        Step{"single quotes", "secret='s3'", "secret='<redacted>'"},
        // 9: unlisted keys that the full-mask test catches; literals are not spared
        Step{"dynamic literal", "x-api-token=null", "x-api-token=<redacted>"},
        Step{"dynamic quoted", "userPassword='pw'", "userPassword='<redacted>'"},
        Step{"listed literal spared by 8, not by 9", "token=null", "token=<redacted>"},
        // 10, 11: partial and network keys, the set member choosing the mask
        Step{"partial email", "email=bob@example.com", "email=b***@example.com"},
        Step{"partial mac by member", "Mac Address: AA:BB:CC:DD:EE:FF", "Mac Address: AA:BB:**:**:**:FF"},
        Step{"network host", "host=api.example.com", "host=api***com"},
        Step{"network endpoint", R"(endpoint="1.2.3.4:51820")", R"(endpoint="1.2.3.*:51820")"},
        // 12-15
        Step{"token word", "token abc123; next", "token <redacted>; next"},
        Step{"token word after slash", "/token abc", "/token abc"},
        Step{"email", "mail bob.smith+x@example.co.uk now", "mail b***@example.co.uk now"},
        Step{"email after a percent sign, not before an underscore", "id%bob@example.com and bob@example.com_x",
             "i***@example.com and bob@example.com_x"},
        Step{"email whose top level holds a digit", "a.b@c.d.ee1 x@y.z", "a.b@c.d.ee1 x@y.z"},
        Step{"mobile joined to letters, not to digits", "13912345678x 013912345678", "139****5678x 013912345678"},
        Step{"mobile", "call 13812345678", "call 138****5678"},
        Step{"not mobile", "12812345678 1381234567890", "12812345678 1381234567890"},
        Step{"ipv4 with prefix", "peer 10.1.2.3/24 up", "peer 10.1.2.*/24 up"},
        Step{"default route", "route 0.0.0.0/0", "route 0.0.0.0/0"},
        Step{"ipv4 prefix of three digits or none", "1.2.3.4/123 and 1.2.3.4/ and 255.255.255.255/32",
             "1.2.3.*/123 and 1.2.3.*/ and 255.255.255.*/32"},
        Step{"ipv4 octet of four digits", "1234.5.6.7.8 and 1.2345.6.7 and 1.2.3.45678", "1234.5.6.7.* and 1.2345.6.7 and 1.2.3.45678"},
        Step{"ipv4 five or three parts", "1.2.3.4.5 then 1.2.3 then 9.8.7.6", "1.2.3.*.5 then 1.2.3 then 9.8.7.*"},
        Step{"ipv4 joined to letters", "11.2.3.4x and x1.2.3.4", "11.2.3.*x and x1.2.3.*"},
        // 16: IPv6 literals of three or more groups keep their first four
        Step{"ipv6 full", "peer 2001:db8:85a3:0:0:8a2e:370:7334 up", "peer 2001:db8:85a3:0::* up"},
        Step{"ipv6 compressed with prefix", "route 2001:db8:1:2::/64 via fe80::1", "route 2001:db8:1:2::*/64 via fe80::1"},
        Step{"ipv6 three groups", "from [2001:db8::7]:443", "from [2001:db8:7::*]:443"},
        Step{"ipv6 in a sentence end", "addr fd00:1:2:3:4:5:6:7.", "addr fd00:1:2:3:4:5:6:7."},
        Step{"ipv6 default route", "route ::/0", "route ::/0"},
        Step{"ipv6 already masked", "ip 2001:db8:1:2::* seen", "ip 2001:db8:1:2::* seen"},
        Step{"time is no address", "at 12:34:56 and 2024-01-02 10:20:30", "at 12:34:56 and 2024-01-02 10:20:30"},
        Step{"mac is no address", "bssid aa:bb:cc:dd:ee:ff", "bssid aa:bb:cc:dd:ee:ff"},
        Step{"joined to a word", "id=xfe80:1:2::3 std::chrono::seconds", "id=xfe80:1:2::3 std::chrono::seconds"},
        // secrets that were kept in clear
        Step{"client key", "clientKey=5f2c9a7e1b344d8e guest", "clientKey=5f2***d8e guest"},
        Step{"client key json", R"({"clientKey":"5f2c9a7e1b344d8e"})", R"({"clientKey":"5f2***d8e"})"},
        Step{"otp", "otp=123456 sent", "otp=<redacted> sent"},
        Step{"otp query", "https://h.example/verify?otp=123456&x=1", "https://h.example/verify?otp=<redacted>&x=1"},
        // one-time codes as plain pairs, as in JSON: texts go, numbers (business codes) and literals stay
        Step{"code pairs", "code=ABCD1234 bindCode: 'XY12' bind_code=\"K9\" code=-2010, (code: 50003042) code=null",
             "code=<redacted> bindCode: '<redacted>' bind_code=\"<redacted>\" code=-2010, (code: 50003042) code=null"},
        Step{"code pair quoted or not a number", R"(reply "code":"123456" code=0123 code=12ab)",
             R"(reply "code":"<redacted>" code=<redacted> code=<redacted>)"},
        Step{"code inside a longer key", "errorCode=E42 hasCode=yes x_code=abc", "errorCode=E42 hasCode=yes x_code=abc"},
        // path-only targets: their queries masked as a URL's
        Step{"path-only target", "GET /cb?code=123456&state=s1&email=bob%40example.com HTTP/1.1",
             "GET /cb?code=<redacted>&state=s1&email=b***%40example.com HTTP/1.1"},
        Step{"path-only targets at the start, quoted, after a key",
             R"(/?code=123456 "/x?email=bob%40example.com" target=/cb?bindCode=9)",
             R"(/?code=<redacted> "/x?email=b***%40example.com" target=/cb?bindCode=<redacted>)"},
        Step{"slash inside a word begins no target", "a/b?code=123456 and /b?code=123456", "a/b?code=123456 and /b?code=<redacted>"},
        // JSON carried inside a JSON string: masked as the structure it is
        Step{"escaped json", R"(reply body={\"token\":\"abc\",\"email\":\"bob@example.com\",\"n\":1} done)",
             R"(reply body={\"token\":\"<redacted>\",\"email\":\"b***@example.com\",\"n\":1} done)"},
        Step{"escaped json in a quoted value, blanks compacted", R"(msg="{ \"password\" : \"pw\", \"code\":\"77\"}")",
             R"(msg="{\"password\":\"<redacted>\",\"code\":\"<redacted>\"}")"},
        Step{"escaped list of objects", R"(rows=[{\"sign\":\"s\"},{\"ip\":\"10.1.2.3\"}])",
             R"(rows=[{\"sign\":\"<redacted>\"},{\"ip\":\"10.1.2.*\"}])"},
        Step{"escaped twice", R"(x={\"msg\":\"{\\\"token\\\":\\\"abc\\\"}\"})",
             R"(x={\"msg\":\"{\\\"token\\\":\\\"<redacted>\\\"}\"})"},
        Step{"escaped json that does not close or decode stays as written",
             R"(a={\"k\":\"v\" b={\"k\" x})", R"(a={\"k\":\"v\" b={\"k\" x})"}));

// ---- Key sets in one scan: where a scan over all keys at once could part from the
// member-by-member rule ----

class KeySetScan : public ::testing::TestWithParam<Step> {};

TEST_P(KeySetScan, GivesTheMemberByMemberResult) {
    EXPECT_EQ(text(GetParam().input), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySetScan,
    ::testing::Values(
        // Members that end other members: only the whole key matches, its own mask applies.
        Step{"longest member", "serverWireguardPublicKey=AbCdEfGhIjKlMnOp", "serverWireguardPublicKey=AbCdEfGh***KlMnOp"},
        Step{"member inside a longer key", "wireguard_public_key=AbCdEfGhIjKlMnOp publicKey=AbCdEfGhIjKlMnOp", "wireguard_public_key=AbCdEfGh***KlMnOp publicKey=AbCdEfGh***KlMnOp"},
        Step{"spaced member", "Session Id: abc session: def", "Session Id: <redacted> session: <redacted>"},
        Step{"member of two sets", "mac address=AA:BB:CC:DD:EE:FF", "mac address=AA:BB:**:**:**:FF"},
        Step{"crowded keys", "token=a,token=b,email=c@d.ef,token:'e'", "token=<redacted>,token=<redacted>,email=<redacted>@d.ef,token:'<redacted>'"},
        Step{"key after a quote", R"(x"token":"a" 'email'='b@c.de')", R"(x"token":"<redacted>" 'email'='<redacted>@c.de')"},
        // A value that holds a key: the later member reads the text the earlier one left.
        Step{"value holding a key", "clientid=phone=13812345678 phone=13812345678", "clientid=phone=138****5678 phone=138****5678"},
        Step{"replacement next to a key", "email=a@b.cd,phone=13812345678", "email=<redacted>@b.cd,phone=138****5678"},
        Step{"value holding a separator", "host=a:b=c ip=1.2.3.4", "host=a:b=c ip=1.2.3.*"},
        Step{"nested quotes", R"(email="x'email=bob@example.com'" phone='1')", R"(email="x***@example.com'" phone='<redacted>')"},
        // Unicode: only ASCII letters fold, \s includes the Unicode blanks.
        Step{"blank before the separator", "password\u00A0= x", "password\u00A0= <redacted>"},
        Step{"kelvin sign is no k", "private\u212Aey=abc", "private\u212Aey=abc"},
        Step{"non-ASCII letter in a key", "p\u00E4ssword=abc", "p\u00E4ssword=abc"},
        Step{"emoji value", "email=\U0001F600\U0001F600@example.com token=\U0001F600", "email=\uFFFD***@example.com token=<redacted>"},
        Step{"line separator ends a value", "token=abc\u2028email=bob@example.com", "token=<redacted>\u2028email=b***@example.com"}));

TEST(FreeText, StepsRunInOrder) {
    // The cookie step (4) takes the whole line before the key steps see "token=".
    EXPECT_EQ(text("Cookie: token=abc user@example.com"), "Cookie: <redacted>");
    // The URL step (3) masks a decoded query value that the e-mail step (13) could not see.
    EXPECT_EQ(text("https://h/?note=bob%40example.com"), "https://h/?note=b***%40example.com");
    // A preserved value (2) is restored before the paths (1) it may hold.
    EXPECT_EQ(text("state='/tmp/a@b.com' x@y.com"), "state='/tmp/a@b.com' <redacted>@y.com");
    // One line through many steps.
    EXPECT_EQ(text("login email=bob@example.com password=pw from 10.0.0.7 file C:/logs/x.txt Bearer t0k"),
              "login email=b***@example.com password=<redacted> from 10.0.0.* file C:/logs/x.txt Bearer <redacted>");
}

TEST(FreeText, PlaceholderTokensInTheInputAreNeverTakenForPlaceholders) {
    const std::string withPathToken = "__LOGAN_PRESERVED_PATH__0__ /tmp/a@b.com __LOGAN_PRESERVED_PATH__1__";
    EXPECT_EQ(text(withPathToken), withPathToken);
    const std::string withValueToken = "state=__LOGAN_PRESERVED_VALUE__0__ nonce=7 _LOGAN_PRESERVED_VALUE__1__";
    EXPECT_EQ(text(withValueToken), withValueToken);
    // A preserved value that holds another one is restored whole.
    EXPECT_EQ(text("nonce=state=abc"), "nonce=state=abc");
}

TEST(FreeText, JsonMessagesAreMaskedAsStructuresAndReencodedCompactly) {
    EXPECT_EQ(text(R"(  {"b":1, "password":"x", "a":[1, 2.5], "email":"bob@example.com"} )"),
              R"({"b":1,"password":"<redacted>","a":[1,2.5],"email":"b***@example.com"})");
    EXPECT_EQ(text(R"([{"token":{"v":1}}, "10.1.2.3"])"), R"([{"token":"<redacted>"},"10.1.2.*"])");
    // JSON that fails to decode is masked as free text.
    EXPECT_EQ(text(R"({"password": "x", "email": "bob@example.com")"),
              R"({"password": "<redacted>", "email": "b***@example.com")");
}

TEST(FreeText, LengthsCountUtf16CodeUnits) {
    // Seven emoji are 14 code units: a public key that short disappears; eight are kept by edges.
    const std::string seven = "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured(seven, "publicKey"), "<redacted>");
    const std::string eight = seven + "\U0001F601";
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured(eight, "publicKey"),
              "\U0001F600\U0001F600\U0001F600\U0001F600***\U0001F600\U0001F600\U0001F601");
    // A cut through a surrogate pair leaves U+FFFD, and the later steps still run.
    EXPECT_EQ(text("clientId=ab\U0001F600cdef from 10.1.2.3"), "clientId=ab\uFFFD***def from 10.1.2.*");
}

TEST(FreeText, LongRecordsAreMaskedToTheirEnd) {
    // A pattern that gives up on a long text gives no match at all, silently: every step
    // must still reach the secrets after a long run of characters.
    const std::string run(100000, 'x');
    EXPECT_EQ(text(run + " password=pw bob@example.com 10.1.2.3"),
              run + " password=<redacted> b***@example.com 10.1.2.*");
    EXPECT_EQ(text("state=\"" + run + "\" token=t"), "state=\"" + run + "\" token=<redacted>");
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured(std::string(100000, ':') + "/0", "ip"), "::*/0");
}

TEST(FreeText, IsTheSameOnManyThreadsAtOnce) {
    const std::string input = "user bob@example.com token=abc https://h/?code=1 10.1.2.3 {\"k\":1}";
    const std::string expected = text(input);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) mismatches[t] += text(input) != expected;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// ---- Faults of the written rules that are mended here ----

TEST(MendedFaults, OneTimeCodesInBodiesAndQueriesAreRedacted) {
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(Json::parse(R"({"code":"ABCD1234","bindCode":"XY12ZW34"})")),
              R"({"code":"<redacted>","bindCode":"<redacted>"})");
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(Json::parse(R"({"mac":"AA:BB:CC:DD:EE:FF","code":"123456"})")),
              R"({"mac":"AA:BB:**:**:**:FF","code":"<redacted>"})");
    // A reply's numeric business code stays.
    EXPECT_EQ(LoganFileSanitizer::stringifySanitized(Json::parse(R"({"code":50003042,"msg":"gone"})")),
              R"({"code":50003042,"msg":"gone"})");
    EXPECT_EQ(text("https://h/bind?bindCode=XY12ZW34&code=1"), "https://h/bind?bindCode=<redacted>&code=<redacted>");
}

// A sign-in's success carries the user token in "info", its -2010 the two-factor challenge
// token (which, with the mailed code, completes the sign-in): every reply to a token path
// loses its "info", whatever its code, also when the reply came as text.
TEST(MendedFaults, TokenRepliesLoseTheirInfoWhateverTheirCode) {
    const std::vector<std::pair<Json, std::string>> replies = {
        {Json::parse(R"({"code":0,"msg":"ok","info":"user-token-value"})"), R"({"code":0,"msg":"ok","info":"<redacted>"})"},
        {Json::parse(R"({"code":-2010,"msg":{"email":"ann@b.test"},"info":"2fa-challenge"})"),
         R"({"code":-2010,"msg":{"email":"a***@b.test"},"info":"<redacted>"})"},
        {Json::parse(R"({"code":1,"msg":"bad","INFO":{"token":"t"}})"), R"({"code":1,"msg":"bad","INFO":"<redacted>"})"},
        {Json(R"( {"code":-2010,"info":"2fa-challenge","note":"mail bob@example.com"} )"),
         R"({"code":-2010,"info":"<redacted>","note":"mail b***@example.com"})"},
    };
    for (const char* path : {"/cloud-basic/cloud/v2/auth/login", "/cloud-basic/cloud/v2/oauth/login",
                             "/cloud-basic/cloud/v2/oauth/bind", "/cloud-basic/cloud/v2/user/check"}) {
        for (const auto& [reply, masked] : replies) {
            EXPECT_EQ(LoganFileSanitizer::stringifySanitizedReply(reply, path), masked) << path << " " << reply.dump();
        }
    }
    // Other paths keep "info", masked by its own keys; a text that is no reply object stays text.
    EXPECT_EQ(LoganFileSanitizer::stringifySanitizedReply(replies[0].first, "/inc/m-lumvale/device/v1/list"),
              R"({"code":0,"msg":"ok","info":"user-token-value"})");
    EXPECT_EQ(LoganFileSanitizer::stringifySanitizedReply(Json("info: 2fa-challenge"), "/cloud-basic/cloud/v2/auth/login"),
              "info: 2fa-challenge");
}

TEST(MendedFaults, AuthorizationCodeIsRedactedEverywhere) {
    EXPECT_EQ(LoganFileSanitizer::sanitizeStructured("4/0Aean", "authorizationCode"), "<redacted>");
    EXPECT_EQ(text("https://h/cb?authorizationCode=4%2F0A&state=s1"), "https://h/cb?authorizationCode=<redacted>&state=s1");
    EXPECT_EQ(text("authorization code: 4/0Aean"), "authorization code: <redacted>");
    EXPECT_EQ(text("authorizationType=google"), "authorizationType=google");
}

// Spans that overlap, nest or meet: each part of the text is written once, what lies
// outside every span (brackets, separators) stays, and a secret inside any of them goes.
struct Spans {
    const char* name;
    std::string input;
    std::string expected;
};

class OverlappingSpans : public ::testing::TestWithParam<Spans> {};

TEST_P(OverlappingSpans, AreEachMaskedOnce) { EXPECT_EQ(text(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    MendedFaults, OverlappingSpans,
    ::testing::Values(
        // A URL inside a path target's run ends where the run ends: the target holds it.
        Spans{"UrlInsidePathTarget", "see /xhttps://example.com/cb?code=1 end",
              "see /xhttps://example.com/cb?code=<redacted> end"},
        Spans{"UrlInPathTargetQuery", "GET /cb?next=https://example.com/x?token=abc&code=1 HTTP/1.1",
              "GET /cb?next=https%3A%2F%2Fexample.com%2Fx%3Ftoken%3D<redacted>&code=<redacted> HTTP/1.1"},
        Spans{"PathTargetInUrlQuery", "https://example.com/login?next=/cb?code=1 x",
              "https://example.com/login?next=%2Fcb%3Fcode%3D<redacted> x"},
        Spans{"TargetEndsWhereUrlBegins", R"("/a?email=bob%40example.com"https://h/?code=2")",
              R"("/a?email=b***%40example.com"https://h/?code=<redacted>")"},
        // A quote that closes one before the value stays too.
        Spans{"QuotedUrlAndPair", R"(url="https://h/?token=abc" msg='sign=s')",
              R"(url="https://h/?token=<redacted>" msg='sign=<redacted>')"},
        // The authorization value and the bearer token begin at one place.
        Spans{"AuthorizationAndBearerFromOnePlace", "(Authorization: Bearer abc) [Bearer abc]",
              "(Authorization: <redacted>) [Bearer <redacted>]"},
        // A closing bracket that the value does not open closes one before it: it stays.
        Spans{"CodeInBrackets", "(code: X) (code: 50003042)", "(code: <redacted>) (code: 50003042)"},
        Spans{"KeyValuesInBrackets", "f(token=abc) [password: pw] {secret: s} (email: bob@example.com)",
              "f(token=<redacted>) [password: <redacted>] {secret: <redacted>} (email: b***@example.com)"},
        Spans{"ValueOpensItsOwnBracket", "password=f(x) token=(abc) (sign=g(y))",
              "password=<redacted> token=<redacted> (sign=<redacted>)"},
        Spans{"UrlAndPathTargetInBrackets", "(see https://h/cb?code=1) [/cb?code=2] <https://h/?t=1&sign=s>",
              "(see https://h/cb?code=<redacted>) [/cb?code=<redacted>] <https://h/?t=1&sign=<redacted>>"},
        Spans{"TokenWordsInBrackets", "(Bearer abc) (token abc)", "(Bearer <redacted>) (token <redacted>)"}),
    [](const ::testing::TestParamInfo<Spans>& info) { return std::string(info.param.name); });

// Queries nested in query values: each value is read as text and the URLs in it in turn,
// four values deep; a value deeper than that is redacted unread. Every character is
// encoded once, by the outermost URL, so the masked text grows with the text, not with the
// square of its nesting.
struct NestedQuery {
    const char* name;
    std::string input;
    std::string expected;
};

class NestedQueries : public ::testing::TestWithParam<NestedQuery> {};

TEST_P(NestedQueries, AreReadToABoundedDepthAndEncodedOnce) { EXPECT_EQ(text(GetParam().input), GetParam().expected); }

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    MendedFaults, NestedQueries,
    ::testing::Values(
        NestedQuery{"OneLevel", "/a?y=x", "/a?y=x"},
        NestedQuery{"ThreeLevels", "/a?y=/a?y=/a?y=x", "/a?y=%2Fa%3Fy%3D%2Fa%3Fy%3Dx"},
        NestedQuery{"FourLevelsAllRead", repeated("/a?y=", 4) + "x", "/a?y=" + repeated("%2Fa%3Fy%3D", 3) + "x"},
        NestedQuery{"FiveLevels", repeated("/a?y=", 5) + "x", "/a?y=" + repeated("%2Fa%3Fy%3D", 4) + "<redacted>"},
        NestedQuery{"FiftyLevels", repeated("/a?y=", 50) + "x", "/a?y=" + repeated("%2Fa%3Fy%3D", 4) + "<redacted>"},
        // A code two URLs down, in a text that encodes each level once more: found, and
        // written encoded once.
        NestedQuery{"EncodedLevels",
                    "https://h/?next=https%3A%2F%2Fi%2F%3Fnext%3Dhttps%253A%252F%252Fj%252F%253Fcode%253D123456",
                    "https://h/?next=https%3A%2F%2Fi%2F%3Fnext%3Dhttps%3A%2F%2Fj%2F%3Fcode%3D<redacted>"},
        // A JSON text between the levels adds none of its own.
        NestedQuery{"ThroughJson", "/a?y={%22k%22:%22" + repeated("/a?y=", 4) + "x%22}",
                    "/a?y=%7B%22k%22%3A%22" + repeated("%2Fa%3Fy%3D", 4) + "<redacted>%22%7D"}),
    [](const ::testing::TestParamInfo<NestedQuery>& info) { return std::string(info.param.name); });

TEST(MendedFaults, UrlPathsAreNotTakenForFilePaths) {
    EXPECT_EQ(text("GET https://api.example.com/v1/users/7?token=abc&q=1"),
              "GET https://api.example.com/v1/users/7?token=<redacted>&q=1");
    EXPECT_EQ(text("https://h/data/x?sign=s and /data/local/bob@example.com"),
              "https://h/data/x?sign=<redacted> and /data/local/bob@example.com");
}

}  // namespace
