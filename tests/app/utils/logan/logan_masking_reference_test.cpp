// The masker must give byte-for-byte the output it gave before it was made fast. The
// reference holds the first 16 hex digits of the SHA-256 of every output of the earlier
// masker over two corpora: the sanitizer's fuzz seeds through every entry point, and a
// generated corpus that crowds keys of every set, in every spelling, into records where
// their matches touch, nest and overlap (a key inside another key's value, a key that
// ends inside a masked value, values with ":" and "=", placeholders written in the text).
//
// To record the reference again (only when a masking rule changes on purpose):
//   LUMVALE_RECORD_MASKING_REFERENCE=1 lumvale_tests --gtest_filter='MaskingReference.*'
#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/text_util.h"
#include "tests/support/source_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace lumvale;

namespace {

namespace fs = std::filesystem;

// Lies in the source tree, so a recording run overwrites the fixture itself and the change shows
// up in the working copy.
const fs::path kReference =
    test::sourceFile("tests") / "app" / "utils" / "logan" / "fixtures" / "masking_reference.txt";
const fs::path kFuzzSeeds = test::sourceFile("fuzz") / "corpus" / "log_sanitizer";

// A reproducible generator (splitmix64): the same corpus on every platform and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : _state(seed) {}
    std::uint64_t next() {
        // Unsigned arithmetic wraps without error, which the generator relies on. The constants
        // and shifts must stay as they are: another value would change every generated case and
        // make the recorded hashes useless.
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must not be zero, because it is the divisor. Each call uses up one number of the sequence,
    // so an added or removed call shifts all the choices that follow it.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // chance(30) is true for the draws 0 to 29 out of 0 to 99. A number is drawn even when the
    // percentage leaves no doubt about the answer.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    // Returns a reference into the array. Callers that pass a temporary array must copy the
    // element within the same statement; a string_view copied this way stays valid because it
    // points at a string literal.
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    std::uint64_t _state;
};

// Picked by position, so adding, removing or moving an entry changes the generated corpus and
// calls for a new recording. The same holds for the two arrays below.
constexpr std::array<std::string_view, 96> kKeys = {
    // full-mask members and keys that the suffix rules catch
    "token", "guesttoken", "idtoken", "authorization", "usertoken", "accesstoken", "refreshtoken", "password",
    "privatekey", "presharedkey", "apikey", "secret", "cookie", "setcookie", "session", "sessionid", "signature",
    "sign", "oauthtoken", "codeverifier", "authorizationcode", "oauthbindticket", "verificationcode", "emailcode",
    "accesscode", "dynamiccode", "xapitoken", "userpassword", "xsession", "mysign", "proxyauthorizationheader",
    // preserved members
    "clientkey", "state", "nonce", "otp", "globalinternetexitname", "authorizationtype", "devicename", "deviceid",
    "networkname", "networkid",
    // partial-mask members
    "email", "phone", "clientid", "androidid", "idfv", "mac", "macaddress", "bssid", "shareid", "publickey",
    "wireguardpublickey", "serverwireguardpublickey", "connectionid", "domain", "serial", "serialnumber",
    "useremail",
    // network members
    "ip", "host", "publicip", "serverpublicip", "wanip", "serverwanip", "localip", "endpoint", "address", "dns",
    "source", "target", "channelip", "virtualip", "bypassips", "firewallbypasstargets", "firewallbypass", "lancidr",
    "allowedips", "allowedip", "zip",
    // keys of no set, and words that hold members inside them
    "code", "bindcode", "name", "count", "description", "signal", "shipping", "hostname", "tokenizer", "id",
    "server public ip", "mac address", "x", "n",
};

constexpr std::array<std::string_view, 64> kValues = {
    "10.1.2.3", "192.168.10.254/24", "0.0.0.0/0", "0.0.0.0", "203.0.113.17:51820", "fe80::1", "::/0", "::",
    "2001:db8:85a3:0:0:8a2e:370:7334/64", "[2001:db8::1]:443", "vpn.example.com:51820", "api.example.com",
    "localhost", "bob@example.com", "a@b.io", "@x.com", "13812345678", "+86 138-1234-5678", "12-345",
    "AA:BB:CC:DD:EE:FF", "aabbccddeeff", "AA-BB-CC-DD-EE-FF", "d26934b484e73cf575dcad6ba2b0aee0ca92373288158=",
    "ABCDEFGHIJKLMN", "5kJP1VrT+1FJors/6ILi8IHn=", "null", "TRUE", "false", "<redacted>", "<omitted>",
    "abc***xyz", "10.1.2.*", "fe80:*", "", "x", "ab", "abcdefgh", "hunter2",
    "https://h.example/cb?code=abc&state=xyz&email=bob%40example.com#access_token=t&x=y",
    "http://10.0.0.1:8080/p?token=t&ip=10.9.8.7", "/home/bob/bob@example.com.log", "C:\\Users\\bob\\10.1.2.3",
    "\\\\srv\\share\\x", "file:///tmp/10.1.2.3", "host=10.2.3.4", "ip=1.2.3.4host=a.b.com", "abcdefmac",
    "xxxxxxxxmac", "a:b:c:d:e:f", "email=x@mac=aa:bb:cc:dd:ee:ff", "token=a=b", "Bearer abc.def",
    "__LOGAN_PRESERVED_VALUE__0__", "__LOGAN_PRESERVED_PATH__1__", "___LOGAN_PRESERVED_VALUE__0__",
    "__LOGAN_P2P_ADDRESS__0__", "caf\xc3\xa9 \xf0\x9f\x98\x80", "line\xe2\x80\xa8next", "a\\nb", "1.2.3.4,5.6.7.8",
    "%3Credacted%3E", "{\"a\":1}", "[1,2]", "pw(\"x\")",
};

// The blank is listed three times to make it more likely: 3 of 24 draws. Some entries are
// sensitive text of their own, so a pair can also sit next to a match that has nothing to do with
// its key.
constexpr std::array<std::string_view, 24> kFillers = {
    " ", " ", " ", ", ", ",", "&", "\n", "\r\n", "; ", " | ", "{", "}", "[", "]", "\t", " and ",
    " token abc ", " Cookie: a=b; c=d\n", " authorization: Basic eHl6 ", " setToken(\"t\") ", "\\n", " \xe2\x80\xa8",
    " call 13912345678 ", " mail li.wei@mail.example.org ",
};

// A key as people write it: any case, blanks, "_" or "-" between its characters, camel case.
std::string spellKey(Random& random, std::string_view key) {
    // Styles 0 and 5 leave the key as it is, so a third of the keys stay plain. For "mac", style 3
    // gives "MAC" and style 4 gives "xmac", while style 1 can give "m_a-c".
    const std::size_t style = random.below(6);
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        // The style is tested before chance is called, so other styles draw nothing here. Swapping
        // the conditions would use up extra numbers and change the rest of the corpus. No
        // separator goes before the first character.
        if (i > 0 && style == 1 && random.chance(30)) out += random.pick(std::array<std::string_view, 4>{"_", "-", " ", "  "});
        // The cast to unsigned char is needed because toupper is undefined for negative values.
        if (style == 2 && (i == 0 || random.chance(20))) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (style == 3) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += c;
    }
    if (style == 4) out = "x" + out;
    return out;
}

std::string quoted(Random& random, const std::string& text) {
    // Of eight draws, two give double quotes, one single quotes, one a quote that is never closed,
    // one a mismatched pair, and three leave the text bare. Quotes already inside the text are not
    // escaped.
    switch (random.below(8)) {
        case 0: case 1: return "\"" + text + "\"";
        case 2: return "'" + text + "'";
        case 3: return "\"" + text;
        case 4: return "\"" + text + "'";
        default: return text;
    }
}

// Builds one key, separator and value. Each part is drawn in a statement of its own, so the order
// of the draws is fixed.
std::string pair(Random& random) {
    const std::string key = quoted(random, spellKey(random, random.pick(kKeys)));
    const std::string separator(random.pick(std::array<std::string_view, 8>{"=", ":", "=", ": ", " = ", " :", "=\n", ":  "}));
    std::string value(random.pick(kValues));
    // Two values are joined with nothing between them, so that one match can run straight into the
    // next.
    if (random.chance(15)) value += random.pick(kValues);
    if (random.chance(10)) value = std::string(random.pick(kKeys)) + "=" + value;
    return key + separator + quoted(random, value);
}

std::string freeText(Random& random) {
    std::string out;
    const std::size_t pairs = 1 + random.below(6);
    for (std::size_t i = 0; i < pairs; ++i) {
        // Three times in ten there is no filler, and the part touches the one before it. About one
        // part in seven is a bare value without a key, which has to be recognised by its form
        // alone.
        if (random.chance(70)) out += random.pick(kFillers);
        out += random.chance(85) ? pair(random) : std::string(random.pick(kValues));
    }
    return out;
}

// Gives one to five members in an object, sometimes wrapped in an array. Values go in unescaped,
// so one that holds quotes already makes the text invalid JSON; the masker has to cope with both
// kinds.
std::string jsonText(Random& random) {
    std::string out = random.chance(20) ? "[{" : "{";
    const std::size_t members = 1 + random.below(5);
    for (std::size_t i = 0; i < members; ++i) {
        if (i > 0) out += ",";
        out += "\"" + spellKey(random, random.pick(kKeys)) + "\":";
        switch (random.below(5)) {
            case 0: out += "{\"" + std::string(random.pick(kKeys)) + "\":\"" + std::string(random.pick(kValues).substr(0, 12)) + "\"}"; break;
            case 1: out += std::to_string(random.below(1000)); break;
            case 2: out += "[\"10.0.0.0/24\",\"::/0\",\"1.2.3.4\"]"; break;
            default: out += "\"" + std::string(random.pick(kValues).substr(0, 20)) + "\""; break;
        }
    }
    // The first character tells whether the array bracket was opened, so the end matches the
    // start.
    out += out[0] == '[' ? "}]" : "}";
    if (random.chance(10)) out.pop_back();  // not JSON any more
    return out;
}

// Imitates a logged request and response. The labels and their order are fixed, while one header,
// the path and the bodies vary; a body is usually JSON and otherwise free text, so that the code
// that finds a body also meets one it can't parse.
std::string httpBlock(Random& random) {
    std::string out = "*** Request ***\nuri: https://api.example.com";
    out += random.chance(50) ? "/cloud-basic/cloud/v2/auth/login" : "/inc/m-lumvale/p/network/v1/config?token=t&n=1";
    out += "\nmethod: POST\nheaders:\n content-type: ";
    // The content type comes either bare or as a list in brackets, two ways a header value can be
    // written.
    out += random.chance(50) ? "application/json" : "[\"text/plain\"]";
    out += "\n " + spellKey(random, random.pick(kKeys)) + ": " + std::string(random.pick(kValues)) + "\n";
    out += " X-Request-Id: f786e4d3\nRequest Data:\n" + (random.chance(70) ? jsonText(random) : freeText(random));
    out += "\n*** Response ***\nstatusCode: 200\nResponse Data:\n";
    out += random.chance(70) ? R"({"code":0,"msg":"ok","info":{"token":"xZ9W","email":"li@corp.example.net"}})" : freeText(random);
    if (random.chance(30)) out += "\nResponse Text:\n<html>" + freeText(random) + "</html>\n\n";
    return out;
}

// Picks one of four record forms: a block of configuration lines, a configuration escaped inside
// JSON, a P2P protocol line, or a runtime line with an endpoint. Free text is added to each, so
// that the special rules for these forms meet the general ones in one record.
std::string awgRecord(Random& random) {
    switch (random.below(4)) {
        case 0: {
            std::string out = "UAPI apply\n";
            const std::size_t lines = random.below(4);
            // Zero to three lines, possibly the same one twice. With none, the free text follows
            // the heading directly.
            for (std::size_t i = 0; i < lines; ++i) {
                out += random.pick(std::array<std::string_view, 5>{"public_key=d26934b484e73cf575dcad6ba2b0aee0ca9237328815\n",
                                                                   "endpoint=10.135.62.117:1780\n", "allowed_ip=10.173.0.0/16\n",
                                                                   "private_key=secretsecret\n", "persistent_keepalive_interval=25\n"});
            }
            return out + freeText(random);
        }
        case 1:
            // In a raw string "\n" is a backslash and an n, not a line break, and "\\n" below
            // gives the same two characters. The value of the added key must therefore end at an
            // escaped break, before "next".
            return R"({"uapiConfig":"private_key=abc\nendpoint=1.2.3.4:5","x":1} )" + freeText(random) +
                   "\\n" + spellKey(random, random.pick(std::array<std::string_view, 4>{"privatekey", "presharedkey", "publickey", "endpoint"})) +
                   " = " + std::string(random.pick(kValues)) + "\\nnext";
        case 2:
            // Only the address and the request number vary. The fields around them keep saying a
            // string is present, even when the value is an incomplete address such as 1.2.3.
            return "P2P TCP event=protocol direction=response requestId=" + std::to_string(random.below(999)) +
                   " expectedApi=/get/network serverPublicIPPresent=true serverPublicIPType=string serverPublicIPValue=\"" +
                   std::string(random.pick(std::array<std::string_view, 4>{"172.190.49.141", "fe80::1", "1.2.3", "::"})) +
                   "\" serverPublicIPHash=216fdaeeb975729f serverPublicIPChars=14 " + freeText(random);
        default:
            return "[p2p_runtime] endpoint=" + std::string(random.pick(kValues)) + " " + freeText(random);
    }
}

// A body, right after its label, whose first line looks like a record of its own: such a
// line stays in the record that holds it. With "\r\n" after the label, non-ASCII text (its
// length is counted in code points), and a line that only nearly looks like a record.
std::string recordLikeBody(Random& random) {
    std::string out(random.pick(std::array<std::string_view, 3>{"Request Data:", "Response Data:", "Response Text:"}));
    out += random.chance(30) ? "\r\n" : "\n";
    // The two drawn digits keep the time well formed, from 09:00:10 to 09:09:19, so that the line
    // really has the form of a record start.
    out += "[2024-05-14 09:0" + std::to_string(random.below(10)) + ":1" + std::to_string(random.below(10)) + "] ";
    switch (random.below(4)) {
        case 0: return out + "[CODE] " + freeText(random);
        case 1: return out + "[NETWORK] [HTTP] {\"schemaVersion\":1,\"event\":\"http_result\"} " + freeText(random);
        case 2: return out + "[AWG] h\xC3\xA9llo \xF0\x9F\x98\x80 " + freeText(random);
        // The near miss: the same line as the first case, but with the type in lower case.
        default: return out + "[code] " + freeText(random);
    }
}

// Runs parallel to kTypeNames, index by index. runCorpus also uses 4 for NETWORK and 7 for AWG as
// plain numbers, so a change in the order has to be made in all three places.
constexpr std::array<std::optional<LoganLogType>, 8> kTypes = {
    std::nullopt,          LoganLogType::code,      LoganLogType::crash,    LoganLogType::error,
    LoganLogType::network, LoganLogType::websocket, LoganLogType::behavior, LoganLogType::awg,
};
constexpr std::array<std::string_view, 8> kTypeNames = {"none", "CODE", "CRASH", "ERROR", "NETWORK", "WEBSOCKET", "BEHAVIOR", "AWG"};

// The name ties a case to its line in the reference and must be unique. Only the output is hashed;
// the input is kept for the failure message.
struct Case {
    std::string name;
    std::string input;
    std::string output;
};

// 16 digits are 64 bits of the hash. The test below cuts the lines of the reference at this
// length, so the two must change together.
std::string hashOf(const std::string& text) { return text_util::sha256Hex(text).substr(0, 16); }

// Builds the whole corpus and masks it, in three parts: the fuzz seeds, 3000 generated texts, and
// 60 stored logs with record-like bodies. Recording and comparing both use this function, so they
// see the same names and inputs.
std::vector<Case> runCorpus() {
    std::vector<Case> cases;
    const auto add = [&cases](std::string name, const std::string& input, std::string output) {
        cases.push_back({std::move(name), input, std::move(output)});
    };

    // A directory is read in no particular order; the map sorts the seeds by file name, which
    // keeps the order of the recorded lines stable.
    std::map<std::string, std::string> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzSeeds)) {
        // Binary mode keeps "\r\n" and other bytes as they are on each platform. A seed file needs
        // at least one byte, since substr(1) throws on an empty string.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The fuzz target reads its first byte as the entry point; here every seed goes
        // through every entry point.
        seeds[entry.path().filename().string()] = bytes.str().substr(1);
    }
    for (const auto& [name, input] : seeds) {
        // Gives ten cases per seed: eight log types, then the stored-log and plain-text entry
        // points.
        for (std::size_t t = 0; t < kTypes.size(); ++t) {
            add("seed " + name + " " + std::string(kTypeNames[t]), input, LoganFileSanitizer::sanitizeForLog(input, kTypes[t]));
        }
        add("seed " + name + " stored", input, LoganFileSanitizer::sanitizeStoredLog(input));
        add("seed " + name + " text", input, LoganFileSanitizer::sanitizeText(input));
    }

    Random random(20);
    std::string stored;
    for (int i = 0; i < 3000; ++i) {
        // Drawn before the text and then replaced for HTTP and AWG texts, whose own rules need
        // their own type.
        std::size_t type = random.below(kTypes.size());
        std::string input;
        // Of ten draws, two give JSON, one an HTTP block, two an AWG record and five free text.
        switch (random.below(10)) {
            case 0: case 1: input = jsonText(random); break;
            case 2: input = httpBlock(random); type = 4; break;
            case 3: case 4: input = awgRecord(random); type = 7; break;
            default: input = freeText(random); break;
        }
        const std::string name = "generated " + std::to_string(i) + " " + std::string(kTypeNames[type]);
        add(name, input, LoganFileSanitizer::sanitizeForLog(input, kTypes[type]));
        // The same input is also collected into a stored log. The seconds run from 10 to 59 and so
        // keep two digits, and a text without a type is stored as CODE, because a record needs a
        // type name.
        stored += "[2024-05-14 09:00:" + std::to_string(10 + i % 50) + "] [" +
                  std::string(type == 0 ? "CODE" : kTypeNames[type]) + "] [tag] " + input + "\n";
        // Every 25 records are masked together as one log: i = 24 closes log 0 and i = 2999 closes
        // log 119. The loop count must stay a multiple of 25, or the last records would never be
        // masked as a stored log.
        if (i % 25 == 24) {
            add("generated stored " + std::to_string(i / 25), stored, LoganFileSanitizer::sanitizeStoredLog(stored));
            stored.clear();
        }
    }

    // Stored logs whose HTTP blocks hold record-like bodies: none, one or several to a
    // record, and one last in the log with or without its line break.
    Random bodies(21);
    // These logs draw from a generator of their own, so changing the loop above does not alter
    // them.
    for (int log = 0; log < 60; ++log) {
        std::string logText;
        const std::size_t records = 1 + bodies.below(5);
        for (std::size_t r = 0; r < records; ++r) {
            logText += "[2024-05-14 10:00:" + std::to_string(10 + r) + "] [" +
                       std::string(bodies.pick(std::array<std::string_view, 4>{"NETWORK", "ERROR", "CODE", "AWG"})) + "] [tag] " +
                       std::string(bodies.pick(std::array<std::string_view, 3>{"*** Request ***", "*** HttpError ***", "note"})) +
                       "\n";
            // Zero to three bodies for each record. Under the "note" heading they stand in a
            // record that has no HTTP block, where the same lines may be read differently.
            const std::size_t count = bodies.below(4);
            for (std::size_t b = 0; b < count; ++b) logText += recordLikeBody(bodies) + "\n";
            if (bodies.chance(40)) logText += freeText(bodies) + "\n";
        }
        // Removes the last line break in half of the logs, so the final record also ends at the
        // end of the text. The log is never empty here, as it has at least one record.
        if (bodies.chance(50)) logText.pop_back();
        add("record-like bodies " + std::to_string(log), logText, LoganFileSanitizer::sanitizeStoredLog(logText));
    }
    return cases;
}

TEST(MaskingReference, OutputsMatchTheRecordedOnes) {
    const std::vector<Case> cases = runCorpus();
    // The variable only has to exist; even an empty value starts a recording. The run then ends as
    // skipped, because comparing the output with what was just written would prove nothing.
    if (std::getenv("LUMVALE_RECORD_MASKING_REFERENCE") != nullptr) {
        std::ofstream out(kReference, std::ios::binary | std::ios::trunc);
        // The hash goes first because it has a fixed length, while names contain blanks.
        for (const Case& c : cases) out << hashOf(c.output) << ' ' << c.name << '\n';
        GTEST_SKIP() << "recorded " << cases.size() << " outputs to " << kReference;
    }

    std::ifstream in(kReference, std::ios::binary);
    ASSERT_TRUE(in) << kReference;
    std::map<std::string, std::string> recorded;
    // Characters 0 to 15 are the hash, 16 is the blank and the name starts at 17. A line shorter
    // than 17 characters makes substr throw.
    for (std::string line; std::getline(in, line);) recorded[line.substr(17)] = line.substr(0, 16);
    // The map keeps one entry per name, so two cases with the same name would also make the sizes
    // differ. Equal sizes, together with the lookup below, mean that no recorded case is left out.
    ASSERT_EQ(recorded.size(), cases.size()) << "the corpus changed: record the reference again";

    int differences = 0;
    for (const Case& c : cases) {
        const auto it = recorded.find(c.name);
        ASSERT_NE(it, recorded.end()) << c.name;
        if (it->second == hashOf(c.output)) continue;
        // Prints the first ten differences in full, while the counter goes on so that the last
        // check reports how many there are in all.
        if (++differences <= 10) ADD_FAILURE() << c.name << "\ninput:  " << c.input << "\noutput: " << c.output;
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
