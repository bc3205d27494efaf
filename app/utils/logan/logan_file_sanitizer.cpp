#include "app/utils/logan/logan_file_sanitizer.h"

#include "app/utils/ecma_regex.h"
#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_key_rules.h"
#include "app/utils/logan/logan_maskers.h"
#include "app/utils/logan/logan_protected_text.h"
#include "app/utils/logan/logan_sanitizer_internal.h"
#include "app/utils/logan/logan_url_masking.h"
#include "app/utils/text_util.h"

#include <QStringList>

#include <functional>
#include <span>
#include <vector>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace logan_sanitizer {
namespace {

using ecma_regex::caseInsensitive;
using ecma_regex::multiLine;
using ecma_regex::participated;
using ecma_regex::replaceAllMapped;
using Masker = std::function<QString(const QString& value, const QString& member)>;

QString toQ(const std::string& text) { return QString::fromStdString(text); }

// The compiled patterns of a key set's members, with the members in ASCII.
struct MemberPatterns {
    const QString* set;
    PatternBuilder build;
    std::vector<QRegularExpression> patterns;
    std::vector<std::string> members;
};

const MemberPatterns& memberPatterns(std::span<const QString> set, PatternBuilder build, unsigned flags) {
    thread_local std::vector<MemberPatterns> cache;
    for (const MemberPatterns& entry : cache) {
        if (entry.set == set.data() && entry.build == build) return entry;
    }
    MemberPatterns entry{set.data(), build, {}, {}};
    for (const QString& member : set) {
        entry.patterns.push_back(ecma_regex::compile(build(logan_keys::flexibleKeyPattern(member)), flags));
        entry.members.push_back(member.toStdString());
    }
    cache.push_back(std::move(entry));
    return cache.back();
}

// The letters and digits of a text in lower case, each marked when the character before it
// in the text is not a letter, digit, "_" or "-". A flexible key fragment can only match
// where its member's characters stand together in this form, and a fragment behind the
// look-behind of the key patterns only where the first of them is marked.
class KeyOccurrences {
public:
    explicit KeyOccurrences(const QString& text) {
        _normalized.reserve(static_cast<std::size_t>(text.size()));
        bool afterKeyCharacter = false;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const bool digit = u >= '0' && u <= '9';
            const bool lower = u >= 'a' && u <= 'z';
            const bool upper = u >= 'A' && u <= 'Z';
            if (digit || lower || upper) {
                _normalized += static_cast<char>(upper ? u + 32 : u);
                _marked.push_back(!afterKeyCharacter);
            }
            afterKeyCharacter = digit || lower || upper || u == '_' || u == '-';
        }
    }

    bool mayMatch(const std::string& member, MemberStart start) const {
        for (std::size_t at = _normalized.find(member); at != std::string::npos; at = _normalized.find(member, at + 1)) {
            if (start == MemberStart::anywhere || _marked[at]) return true;
        }
        return false;
    }

private:
    std::string _normalized;
    std::vector<bool> _marked;
};

}  // namespace

QString replaceMembers(QString text, std::span<const QString> set, PatternBuilder build, unsigned flags,
                       MemberStart start, const MemberReplacement& replacement) {
    const MemberPatterns& compiled = memberPatterns(set, build, flags);
    std::optional<KeyOccurrences> occurrences(std::in_place, text);
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!occurrences->mayMatch(compiled.members[i], start)) continue;
        QString next = replaceAllMapped(text, compiled.patterns[i], [&](const QRegularExpressionMatch& m) {
            return replacement(m, set[i]);
        });
        if (next.constData() == text.constData()) continue;
        text = std::move(next);
        occurrences.emplace(text);
    }
    return text;
}

namespace {

QString keyValuePattern(const QString& fragment) {
    return uR"re((?<![A-Za-z0-9_-])((?:"|\')?)re"_s + fragment +
           uR"re((?:"|\')?\s*[:=]\s*)(?:"([^"\r\n]*)"|\'([^\'\r\n]*)\'|([^,\s\]}&#]+)))re"_s;
}

QString preservedValuePattern(const QString& fragment) {
    return uR"re(((?:(?:"|\'))re"_s + fragment + uR"re((?:"|\')\s*[:=]|(?<![A-Za-z0-9_-]))re"_s + fragment +
           uR"re(\s*=|(?:^|[\{,])\s*)re"_s + fragment + uR"re(\s*:)\s*)("[^"\r\n]*"|\'[^\'\r\n]*\'|[^,\s\]}&#]+))re"_s;
}

bool isSafeJsonLiteral(const QString& value) {
    const QString lower = value.toLower();
    return lower == u"null"_s || lower == u"true"_s || lower == u"false"_s;
}

// The value of a key-value match (group 2 double-quoted, 3 single-quoted, 4 bare) with
// the quote that wrapped it.
struct KeyValue {
    QString value;
    QString quote;
    bool bare = false;
};
KeyValue keyValueOf(const QRegularExpressionMatch& m, int firstValueGroup) {
    if (participated(m, firstValueGroup)) return {m.captured(firstValueGroup), QStringLiteral("\""), false};
    if (participated(m, firstValueGroup + 1)) return {m.captured(firstValueGroup + 1), QStringLiteral("'"), false};
    return {m.captured(firstValueGroup + 2), QString(), true};
}

QString replaceKeyValue(const QString& text, std::span<const QString> set, const Masker& masker) {
    return replaceMembers(text, set, keyValuePattern, caseInsensitive, MemberStart::afterSeparator,
                          [&](const QRegularExpressionMatch& m, const QString& member) {
                              const KeyValue kv = keyValueOf(m, 2);
                              if ((kv.bare && isSafeJsonLiteral(kv.value)) || logan_mask::isAlreadyMasked(kv.value)) {
                                  return m.captured(0);
                              }
                              return m.captured(1) + kv.quote + masker(kv.value, member) + kv.quote;
                          });
}

// Step 1. A path is saved whole, in quotes or bare. A match that starts inside an http(s)
// URL is a URL path, not a file path: protecting it would carry the URL's query past
// every later step in clear.
QString protectFilePaths(const QString& text, ProtectedLogText& protection) {
    thread_local const QRegularExpression path = ecma_regex::compile(
        uR"re((?:(?:"(?:file:///|(?<![A-Za-z0-9])[A-Za-z]:[\\/]|\\\\|/(?:Users|home|private|var|data|storage|tmp)/)[^"\r\n]+")|(?:'(?:file:///|(?<![A-Za-z0-9])[A-Za-z]:[\\/]|\\\\|/(?:Users|home|private|var|data|storage|tmp)/)[^'\r\n]+')|(?:(?:file:///|(?<![A-Za-z0-9])[A-Za-z]:[\\/]|\\\\|/(?:Users|home|private|var|data|storage|tmp)/)[^\s,;)\]}]+)))re"_s,
        caseInsensitive);
    std::vector<std::pair<qsizetype, qsizetype>> urls;
    QRegularExpressionMatchIterator it = logan_url::urlPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        urls.emplace_back(m.capturedStart(), m.capturedEnd());
    }
    const auto insideUrl = [&urls](qsizetype position) {
        return std::any_of(urls.begin(), urls.end(),
                           [position](const auto& span) { return position >= span.first && position < span.second; });
    };
    return replaceAllMapped(text, path, [&](const QRegularExpressionMatch& m) {
        if (insideUrl(m.capturedStart())) return m.captured(0);
        return protection.save(m.captured(0));
    });
}

// Step 2. Values of preserved keys are saved; the key and its separator stay.
QString protectPreservedValues(const QString& text, ProtectedLogText& protection) {
    return replaceMembers(text, logan_keys::preservedKeys(), preservedValuePattern, caseInsensitive | multiLine,
                          MemberStart::afterSeparator,
                          [&](const QRegularExpressionMatch& m, const QString&) {
                              return m.captured(1) + protection.save(m.captured(2));
                          });
}

QString maskCookies(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((?<![A-Za-z0-9_-])((?:cookie|set[\s_-]*cookie)\s*[:=]\s*)[^\r\n]*)re"_s, caseInsensitive | multiLine);
    return replaceAllMapped(text, pattern,
                            [](const QRegularExpressionMatch& m) { return m.captured(1) + logan_mask::kRedacted; });
}

QString maskAuthorizationValues(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((authorization\s*[:=]\s*)(?:(?:Bearer|Basic|Digest|Negotiate)\s+)?[^\s,"';]+)re"_s, caseInsensitive);
    return replaceAllMapped(text, pattern,
                            [](const QRegularExpressionMatch& m) { return m.captured(1) + logan_mask::kRedacted; });
}

QString maskBearerTokens(const QString& text) {
    thread_local const QRegularExpression pattern =
        ecma_regex::compile(uR"re(\bBearer\s+[^\s,"']+)re"_s, caseInsensitive);
    return replaceAllMapped(text, pattern, [](const QRegularExpressionMatch&) {
        return QStringLiteral("Bearer ") + logan_mask::kRedacted;
    });
}

QString maskSecretCalls(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((\b[A-Z0-9_]*(?:privatekey|presharedkey|codeverifier|dynamiccode|verificationcode|emailcode|accesscode|password|apikey|secret|signature|sessionid|token)\s*\(\s*["']?)[^"')]+(["']?\s*\)))re"_s,
        caseInsensitive);
    return replaceAllMapped(text, pattern, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + logan_mask::kRedacted + m.captured(2);
    });
}

// Step 9: keys that no set lists but that the full-mask test catches (x-api-token,
// userPassword). Literals and masked values are not spared here.
QString replaceDynamicSensitiveKeyValues(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((?<![A-Za-z0-9_-])((?:"|')?([A-Za-z][A-Za-z0-9_-]*)(?:"|')?\s*[:=]\s*)(?:"([^"\r\n]*)"|'([^'\r\n]*)'|([^,\s\]}&#]+)))re"_s,
        caseInsensitive);
    return replaceAllMapped(text, pattern, [](const QRegularExpressionMatch& m) {
        const QString key = logan_keys::normalizeKey(m.capturedView(2));
        if (!logan_keys::isFullMaskKey(key)) return m.captured(0);
        const KeyValue kv = keyValueOf(m, 3);
        return m.captured(1) + kv.quote + logan_mask::kRedacted + kv.quote;
    });
}

QString maskTokenWords(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((^|[^A-Za-z0-9_/-])(token|userToken|accessToken|refreshToken)\s+([^\s,;]+))re"_s, caseInsensitive | multiLine);
    return replaceAllMapped(text, pattern, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + u' ' + logan_mask::kRedacted;
    });
}

QString maskEmails(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(
        uR"re((?<![\w.+-])([A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})(?![\w.-]))re"_s, caseInsensitive);
    return replaceAllMapped(text, pattern,
                            [](const QRegularExpressionMatch& m) { return logan_mask::maskEmail(m.captured(1)); });
}

QString maskMobileNumbers(const QString& text) {
    thread_local const QRegularExpression pattern = ecma_regex::compile(uR"re((?<!\d)(1[3-9]\d{9})(?!\d))re"_s);
    return replaceAllMapped(text, pattern,
                            [](const QRegularExpressionMatch& m) { return logan_mask::maskPhone(m.captured(1)); });
}

QString maskIpv4Addresses(const QString& text) {
    thread_local const QRegularExpression pattern =
        ecma_regex::compile(uR"re((?<!\d)(\d{1,3}(?:\.\d{1,3}){3})(/\d{1,2})?(?!\d))re"_s);
    return replaceAllMapped(text, pattern, [](const QRegularExpressionMatch& m) {
        return logan_mask::maskIpv4WithPrefix(m.captured(1), m.captured(2));
    });
}

const QString kPathToken = QStringLiteral("__LOGAN_PRESERVED_PATH__");
const QString kValueToken = QStringLiteral("__LOGAN_PRESERVED_VALUE__");

base::Json sanitizeStructuredAt(const base::Json& value, const QString& key, int depth) {
    if (depth > logan_json::kMaxDepth) throw logan_json::NestingTooDeep();
    if (logan_keys::isFullMaskKey(key)) return logan_mask::kRedacted.toStdString();
    if (value.is_string() && logan_keys::isCodeKey(key)) return logan_mask::kRedacted.toStdString();
    if (value.is_object()) {
        base::Json out = base::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.emplace(it.key(), sanitizeStructuredAt(it.value(), logan_keys::normalizeKey(toQ(it.key())), depth + 1));
        }
        return out;
    }
    if (value.is_array()) {
        base::Json out = base::Json::array();
        for (const base::Json& element : value) out.push_back(sanitizeStructuredAt(element, key, depth + 1));
        return out;
    }
    if (value.is_null()) return value;
    if (value.is_string() || value.is_number() || value.is_boolean()) {
        const QString text = toQ(logan_json::textForm(value));
        if (value.is_string() && (logan_mask::isAlreadyMasked(text) || logan_keys::isPreservedKey(key))) return value;
        if (logan_keys::isPartialMaskKey(key)) return logan_mask::maskPartialByKey(key, text).toStdString();
        if (logan_keys::isNetworkMaskKey(key)) return logan_mask::maskNetworkValue(text).toStdString();
        if (!value.is_string()) return value;
        return sanitizeFreeText(trySanitizeStructuredString(text).value_or(text)).toStdString();
    }
    return sanitizeText(toQ(logan_json::textForm(value))).toStdString();
}

}  // namespace

QString sanitizeFreeText(const QString& input) {
    ProtectedLogText paths(input, kPathToken);
    QString text = protectFilePaths(input, paths);
    ProtectedLogText values(text, kValueToken);
    text = protectPreservedValues(text, values);
    text = logan_url::sanitizeUrls(text);
    text = maskCookies(text);
    text = maskAuthorizationValues(text);
    text = maskBearerTokens(text);
    text = maskSecretCalls(text);
    text = replaceKeyValue(text, logan_keys::fullMaskKeys(),
                           [](const QString&, const QString&) { return logan_mask::kRedacted; });
    text = replaceDynamicSensitiveKeyValues(text);
    text = replaceKeyValue(text, logan_keys::partialMaskKeys(), [](const QString& value, const QString& member) {
        return logan_mask::maskPartialByKey(member, value);
    });
    text = replaceKeyValue(text, logan_keys::networkKeys(),
                           [](const QString& value, const QString&) { return logan_mask::maskNetworkValue(value); });
    text = maskTokenWords(text);
    text = maskEmails(text);
    text = maskMobileNumbers(text);
    text = maskIpv4Addresses(text);
    return paths.restore(values.restore(text));
}

std::optional<QString> trySanitizeStructuredString(const QString& text) {
    const std::string trimmed = text_util::trimmed(text.toStdString());
    if (trimmed.size() < 2) return std::nullopt;
    const char first = trimmed.front();
    const char last = trimmed.back();
    if (!((first == '{' && last == '}') || (first == '[' && last == ']'))) return std::nullopt;
    const std::optional<base::Json> decoded = logan_json::decode(trimmed);
    if (!decoded) return std::nullopt;
    return toQ(stringifySanitized(*decoded));
}

QString sanitizeText(const QString& text) { return sanitizeFreeText(trySanitizeStructuredString(text).value_or(text)); }

base::Json sanitizeStructured(const base::Json& value, const QString& normalizedKey) {
    return sanitizeStructuredAt(value, normalizedKey, 0);
}

std::string stringifySanitized(const base::Json& value) {
    const base::Json masked = sanitizeStructured(value, QString());
    if (masked.is_null()) return {};
    if (masked.is_string()) return masked.get<std::string>();
    return logan_json::encode(masked);
}

bool isUserTokenReplyPath(const QString& path) {
    return path == u"/cloud-basic/cloud/v2/auth/login"_s || path == u"/cloud-basic/cloud/v2/oauth/login"_s ||
           path == u"/cloud-basic/cloud/v2/oauth/bind"_s || path == u"/cloud-basic/cloud/v2/user/check"_s;
}

bool hasSuccessCode(const base::Json& map) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (logan_keys::normalizeKey(toQ(it.key())) != u"code"_s) continue;
        const base::Json& code = it.value();
        return (code.is_number() && code == 0) || logan_json::textForm(code) == "0";
    }
    return false;
}

}  // namespace logan_sanitizer

std::string LoganFileSanitizer::sanitizeText(std::string_view text) {
    return logan_sanitizer::sanitizeText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .toStdString();
}

base::Json LoganFileSanitizer::sanitizeStructured(const base::Json& value, std::optional<std::string_view> key) {
    const QString normalized = key ? logan_keys::normalizeKey(QString::fromUtf8(key->data(), static_cast<qsizetype>(key->size())))
                                   : QString();
    return logan_sanitizer::sanitizeStructured(value, normalized);
}

std::string LoganFileSanitizer::stringifySanitized(const base::Json& value) {
    return logan_sanitizer::stringifySanitized(value);
}

bool LoganFileSanitizer::isUserTokenReplyPath(std::string_view path) {
    return logan_sanitizer::isUserTokenReplyPath(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

std::string LoganFileSanitizer::stringifySanitizedReply(const base::Json& body, std::string_view requestPath) {
    if (!body.is_object() || !isUserTokenReplyPath(requestPath) || !logan_sanitizer::hasSuccessCode(body)) {
        return stringifySanitized(body);
    }
    base::Json out = base::Json::object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = logan_keys::normalizeKey(QString::fromStdString(it.key()));
        out.emplace(it.key(), key == u"info"_s ? base::Json(logan_mask::kRedacted.toStdString())
                                             : logan_sanitizer::sanitizeStructured(it.value(), key));
    }
    return logan_json::encode(out);
}

}  // namespace lumvale
