#include "app/utils/logan/logan_http_event.h"

#include "app/utils/script_regex_to_pcre2.h"
#include "app/utils/logan/http_diagnostic.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_plain_json.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <vector>

namespace lumvale {

namespace {

// A member's admitted form, or none to drop it.
using Rule = std::function<std::optional<base::Json>(const base::Json&)>;

constexpr std::array<std::string_view, 10> kEventNames = {
    "http_start",         "http_result",       "http_error",      "http_cancelled",     "http_retry",
    "http_recovered",     "http_poll_result",  "http_poll_summary", "http_error_summary", "http_diagnostic",
};

bool isEventName(const base::Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::find(kEventNames.begin(), kEventNames.end(), text) != kEventNames.end();
}

bool isIntegerIn(const base::Json& value, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high);
    if (!value.is_number_integer()) return false;
    const auto n = value.get<std::int64_t>();
    return n >= low && n <= high;
}

Rule keepWhen(std::function<bool(const base::Json&)> test) {
    return [test = std::move(test)](const base::Json& value) -> std::optional<base::Json> {
        if (test(value)) return value;
        return std::nullopt;
    };
}

Rule oneOf(std::initializer_list<std::string_view> allowed) {
    return keepWhen([allowed = std::vector<std::string_view>(allowed)](const base::Json& value) {
        if (!value.is_string()) return false;
        return std::find(allowed.begin(), allowed.end(), value.get_ref<const std::string&>()) != allowed.end();
    });
}

Rule matching(const char16_t* pattern, std::initializer_list<std::string_view> alsoAllowed = {}) {
    return keepWhen([pattern, also = std::vector<std::string_view>(alsoAllowed)](const base::Json& value) {
        if (!value.is_string()) return false;
        const auto& text = value.get_ref<const std::string&>();
        if (std::find(also.begin(), also.end(), text) != also.end()) return true;
        // Each rule keeps its own compiled pattern per thread.
        thread_local std::unordered_map<const char16_t*, QRegularExpression> compiled;
        auto it = compiled.find(pattern);
        if (it == compiled.end()) it = compiled.emplace(pattern, script_regex::compile(pattern)).first;
        return script_regex::firstMatch(it->second, QString::fromStdString(text)).hasMatch();
    });
}

std::optional<base::Json> phaseMs(const base::Json& value) {
    if (!value.is_object()) return std::nullopt;
    base::Json out = base::Json::object();
    for (const char* phase : {"dnsMs", "connectMs", "tlsMs", "sendMs", "receiveMs"}) {
        const base::Json* member = base::json::member(value, phase);
        if (member != nullptr && isIntegerIn(*member, 0, 86'400'000)) out[phase] = *member;
    }
    return out;
}

base::Json projectMembers(const base::Json& event, base::Json out);

std::optional<base::Json> lastResult(const base::Json& value) {
    if (!value.is_object()) return std::nullopt;
    return projectMembers(value, base::Json::object());
}

const std::unordered_map<std::string, Rule>& allowList() {
    static const std::unordered_map<std::string, Rule> rules = [] {
        std::unordered_map<std::string, Rule> r;
        r["event"] = keepWhen(isEventName);
        r["endpoint"] = keepWhen([](const base::Json& v) {
            return v.is_string() && LoganHttpPersistencePolicy::isEndpointLabel(v.get_ref<const std::string&>());
        });
        const Rule int32 = keepWhen([](const base::Json& v) {
            return isIntegerIn(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        });
        for (const char* key : {"attempt", "retryCount", "durationMs", "requestBytes", "responseBytes",
                                "requestBodyBytes", "httpStatus", "businessCode", "failureCount", "suppressedCount",
                                "requestCount", "successCount", "minDurationMs", "maxDurationMs", "networkStatus",
                                "backoffMs"}) {
            r[key] = int32;
        }
        for (const char* key : {"requestIdHash", "serverRequestIdHash", "requestBodyHash", "responseBodyHash", "keyHash"}) {
            r[key] = matching(u"^[a-f0-9]{12,64}$");
        }
        r["ipHash"] = matching(u"^[a-f0-9]{12,64}$", {"invalid"});
        r["method"] = oneOf({"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS", "OTHER"});
        r["transport"] = oneOf({HttpLogEvent::kClientTransport, HttpLogEvent::kNativeTransport});
        r["outcome"] = oneOf({"success", "failure", "cancelled"});
        r["errorStage"] = oneOf({"dns", "connect", "send", "receive", "tls", "response", "cancel", "unknown"});
        r["reason"] = oneOf({"firstResult", "recovered", "changed"});
        r["retryReason"] = oneOf({"guestTokenExpired"});
        r["bodyType"] = oneOf({"unexpected"});
        r["diagnostic"] = keepWhen([](const base::Json& v) {
            return v.is_string() && std::find(kHttpDiagnosticNames.begin(), kHttpDiagnosticNames.end(),
                                              v.get_ref<const std::string&>()) != kHttpDiagnosticNames.end();
        });
        const Rule errorType = oneOf({"none", "connectionTimeout", "sendTimeout", "receiveTimeout", "badCertificate",
                                      "badResponse", "cancel", "connectionError", "unknown", "parseError",
                                      "businessError", "httpError", "dnsError", "noNetwork", "noPhysicalNetwork",
                                      "networkBindFailed", "connectTimeout", "tlsFailed", "httpIoFailed"});
        r["errorType"] = errorType;
        r["previousErrorType"] = errorType;
        const Rule boolean = keepWhen([](const base::Json& v) { return v.is_boolean(); });
        r["slow"] = boolean;
        r["useInternetExit"] = boolean;
        const Rule utcTime = matching(uR"re(^\d{4}-\d{2}-\d{2}T[0-9:.]+Z$)re");
        r["firstAt"] = utcTime;
        r["lastAt"] = utcTime;
        r["phaseMs"] = phaseMs;
        r["lastResult"] = lastResult;
        return r;
    }();
    return rules;
}

base::Json projectMembers(const base::Json& event, base::Json out) {
    const auto& rules = allowList();
    for (auto it = event.begin(); it != event.end(); ++it) {
        if (it.value().is_null()) continue;
        const auto rule = rules.find(it.key());
        if (rule == rules.end()) continue;
        if (std::optional<base::Json> admitted = rule->second(it.value())) out[it.key()] = std::move(*admitted);
    }
    return out;
}

// A reader of events written compactly, so that such an event is encoded from its text
// without being decoded and encoded again.
class CompactEvent {
public:
    explicit CompactEvent(std::string_view text) : _text(text) {}

    // The event's encoding read from its text, or none to take the decoding path. The text
    // qualifies when the object starts with "schemaVersion":1, has no white space, names each
    // member once, and every other member's value is printable ASCII text without escapes, a
    // plain integer of at most 18 digits, or a boolean: those are encoded as they are written.
    // The members the allow-list keeps as they are then stay as written, the others (no rule,
    // or refused by theirs) are left out, as the projection leaves them out; an "event"
    // member that is kept is required. A rule that would rewrite a value takes the decoding
    // path.
    std::optional<std::string> encoded() {
        static constexpr std::string_view kHead = R"({"schemaVersion":1)";
        if (!_text.starts_with(kHead) || !_text.ends_with('}')) return std::nullopt;
        _at = kHead.size();
        const auto& rules = allowList();
        std::vector<std::string_view> names;
        names.reserve(kTypicalMembers);
        names.push_back("schemaVersion");
        std::optional<std::string> kept;  // once a member is left out: the text kept so far
        bool event = false;
        while (_text[_at] == ',') {
            const std::size_t member = _at++;
            const std::optional<std::string_view> name = plainText();
            if (!name || _text[_at++] != ':') return std::nullopt;
            if (std::find(names.begin(), names.end(), *name) != names.end()) return std::nullopt;
            names.push_back(*name);
            const std::optional<base::Json> value = scalar();
            if (!value) return std::nullopt;
            const auto rule = rules.find(std::string(*name));
            const std::optional<base::Json> admitted = rule == rules.end() ? std::nullopt : rule->second(*value);
            if (admitted && *admitted != *value) return std::nullopt;
            if (*name == "event") {
                if (!admitted) return std::nullopt;  // not an event
                event = true;
            }
            if (!admitted && !kept) kept = std::string(_text.substr(0, member));
            else if (admitted && kept) kept->append(_text.substr(member, _at - member));
        }
        if (!event || _at != _text.size() - 1) return std::nullopt;
        if (!kept) return std::string(_text);
        *kept += '}';
        return kept;
    }

private:
    static constexpr std::size_t kTypicalMembers = 16;

    // A quoted text of printable ASCII without escapes, or none.
    std::optional<std::string_view> plainText() {
        if (_text[_at] != '"') return std::nullopt;
        const std::size_t start = ++_at;
        while (_at < _text.size() && _text[_at] != '"') {
            const char c = _text[_at];
            if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
            ++_at;
        }
        if (_at >= _text.size()) return std::nullopt;
        return _text.substr(start, _at++ - start);
    }

    // A value of one of the plain forms, or none; `_at` is then after it.
    std::optional<base::Json> scalar() {
        if (_text[_at] == '"') {
            const std::optional<std::string_view> text = plainText();
            if (!text) return std::nullopt;
            return base::Json(std::string(*text));
        }
        for (const std::string_view literal : {"true", "false"}) {
            if (_text.substr(_at).starts_with(literal)) {
                _at += literal.size();
                return base::Json(literal == "true");
            }
        }
        // A plain integer (one with a leading zero or "-0" is re-encoded differently), and
        // nothing after it but the next member or the end.
        const std::size_t end = logan_plain_json::integerEnd(_text, _at);
        if (end == std::string_view::npos || end >= _text.size() || (_text[end] != ',' && _text[end] != '}')) {
            return std::nullopt;
        }
        const std::string_view integer = _text.substr(_at, end - _at);
        _at = end;
        return logan_plain_json::integerJson(integer);
    }

    std::string_view _text;
    std::size_t _at = 0;
};

}  // namespace

base::Json HttpLogEvent::project(const base::Json& event) {
    base::Json out = base::Json::object();
    out["schemaVersion"] = 1;
    if (!event.is_object()) return out;
    return projectMembers(event, std::move(out));
}

std::string HttpLogEvent::encode(const base::Json& event) { return logan_json::encode(project(event)); }

std::optional<std::string> HttpLogEvent::tryEncode(std::string_view text) {
    // A code unit takes at least one byte and at most three, so longer texts can be refused
    // without decoding them.
    if (text.size() > 3 * kMaxEventChars || !text.starts_with('{')) return std::nullopt;
    if (text.size() > kMaxEventChars && logan_json::utf16Length(text) > kMaxEventChars) return std::nullopt;
    if (text.size() <= kMaxEventChars) {
        if (std::optional<std::string> event = CompactEvent(text).encoded()) return event;
    }
    const std::optional<base::Json> decoded = logan_json::decode(text);
    if (!decoded || !decoded->is_object()) return std::nullopt;
    const base::Json* version = base::json::member(*decoded, "schemaVersion");
    const base::Json* event = base::json::member(*decoded, "event");
    if (version == nullptr || !version->is_number() || *version != 1) return std::nullopt;
    if (event == nullptr || !isEventName(*event)) return std::nullopt;
    return encode(*decoded);
}

}  // namespace lumvale
