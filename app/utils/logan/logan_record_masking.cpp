// Masking of whole log records by record type, and of stored log files of earlier
// versions, on top of the free-text and structured masking.
#include "app/utils/script_regex_to_pcre2.h"
#include "app/utils/ip_literal.h"
#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_free_text_rules.h"
#include "app/utils/logan/logan_http_event.h"
#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_key_value_scan.h"
#include "app/utils/logan/logan_key_rules.h"
#include "app/utils/logan/logan_maskers.h"
#include "app/utils/logan/logan_plain_json.h"
#include "app/utils/logan/logan_protected_text.h"
#include "app/utils/logan/logan_sanitizer_internal.h"
#include "app/utils/logan/logan_url_masking.h"
#include "app/utils/text_util.h"


#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace {

using script_regex::caseInsensitive;
using script_regex::multiLine;
using script_regex::replaceAllMapped;

const QString kFailurePrefix = QStringLiteral("sanitization_failed errorType=");
const QString kBodyOmitted = QStringLiteral("textBodyOmitted=true ");

// A content type is copied into the marker of every omitted body of its record; its
// length is bounded so that a record with many bodies cannot grow without limit.
constexpr qsizetype kMaxContentTypeChars = 128;

QString trimmed(const QString& text) { return logan_sanitizer::trimmedText(text).toString(); }

qsizetype codePoints(const QString& text) {
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --count;
    }
    return count;
}

QString sha256Prefix12(const QString& text) {
    return QString::fromStdString(text_util::logDigest(text.toStdString()));
}

// ---- Network records: HTTP text blocks of the older layout ----

std::optional<QString> extractContentType(const QString& text) {
    thread_local const QRegularExpression header =
        script_regex::compile(uR"re(^content-type:\s*(.+)$)re"_s, caseInsensitive | multiLine);
    thread_local const QRegularExpression wrapping = script_regex::compile(uR"re(^["\[]+|["\]]+$)re"_s);
    if (!logan_sanitizer::holdsCaseless(text, "content-type:")) return std::nullopt;  // no such header
    const QRegularExpressionMatch m = script_regex::firstMatch(header, text);
    if (!m.hasMatch()) return std::nullopt;
    const QString value = trimmed(m.captured(1));
    if (value.isEmpty()) return std::nullopt;
    QString type;
    const std::optional<base::Json> decoded = logan_json::decode(value.toStdString());
    if (decoded && decoded->is_array() && !decoded->empty()) {
        const base::Json& first = decoded->front();
        if (first.is_null()) return std::nullopt;
        type = QString::fromStdString(logan_json::textForm(first));
    } else {
        type = QString(value).replace(wrapping, QString());
    }
    if (type.size() > kMaxContentTypeChars) {
        type.truncate(kMaxContentTypeChars);
        if (type.back().isHighSurrogate()) type.chop(1);
    }
    return type;
}

// The header line "name: value" with its value replaced when the name is a full-mask key.
// It has the form ^(\s*)([^:]+)(:\s*)(.*)$: a name before the first ":", and after the
// blanks that follow it no line break.
std::optional<QString> redactedHeaderLine(QStringView line) {
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0) return std::nullopt;
    qsizetype value = colon + 1;
    while (value < line.size() && logan_sanitizer::isPatternSpace(line[value].unicode())) ++value;
    const QStringView rest = line.sliced(value);
    if (std::any_of(rest.begin(), rest.end(), [](QChar c) { return logan_sanitizer::isLineTerminator(c.unicode()); })) {
        return std::nullopt;
    }
    const QString key = logan_keys::normalizeKey(line.first(colon));
    if (logan_keys::isPreservedKey(key) || !logan_keys::isFullMaskKey(key)) return std::nullopt;
    return line.first(value).toString() + logan_mask::kRedacted;
}

QString sanitizeHttpHeaderBlocks(const QString& text) {
    // Without "headers:" there is no header section.
    if (!logan_sanitizer::holdsCaseless(text, "headers:")) return text;
    // Line by line ("\n" ends a line); only a redacted line is copied anew, the text
    // between redactions is copied as it stands.
    const QStringView t(text);
    QString out;
    qsizetype copied = 0;
    bool inHeaders = false;
    for (qsizetype start = 0; start <= t.size();) {
        qsizetype end = t.indexOf(u'\n', start);
        if (end < 0) end = t.size();
        const QStringView line = t.sliced(start, end - start);
        const qsizetype next = end + 1;
        const QStringView bare = logan_sanitizer::trimmedText(line);
        if (bare.size() == 8 && logan_sanitizer::holdsCaseless(bare, "headers:")) {
            inHeaders = true;
        } else if (inHeaders && (bare.isEmpty() || bare == u"Request Data:"_s || bare == u"Response Data:"_s ||
                                 bare == u"Response Text:"_s)) {
            inHeaders = false;
        } else if (inHeaders) {
            if (const std::optional<QString> redacted = redactedHeaderLine(line)) {
                out += t.sliced(copied, start - copied);
                out += *redacted;
                copied = end;
            }
        }
        start = next;
    }
    if (copied == 0) return text;
    out += t.sliced(copied);
    return out;
}

// Whether the block's "uri:" line names a request whose replies carry a token in "info".
bool containsTokenReplyUri(const QString& text) {
    thread_local const QRegularExpression uri = script_regex::compile(uR"re(^uri:\s*(\S+))re"_s, caseInsensitive | multiLine);
    if (!logan_sanitizer::holdsCaseless(text, "uri:")) return false;  // no such line
    const QRegularExpressionMatch m = script_regex::firstMatch(uri, text);
    if (!m.hasMatch()) return false;
    const QString target = m.captured(1);
    const std::optional<logan_url::UriParts> parts = logan_url::parseUri(target);
    return logan_sanitizer::isTokenReplyPath(parts ? parts->path : target);
}

// Whether a member of a body's map is the "info" that a reply to a token path loses whole.
bool isRedactedInfo(bool redactInfo, const QString& memberKey) {
    return redactInfo && logan_sanitizer::isInfoKey(memberKey);
}

// A scalar of a body masked by the key it stands under.
base::Json sanitizeHttpBodyLeaf(const base::Json& value, const QString& key) {
    return logan_sanitizer::sanitizeStructured(value, logan_keys::normalizeKey(key));
}

// Maps and lists of a body are always walked; only their leaves are masked, each by its
// own key. With `redactInfo`, the body's map loses its "info" whole, whatever its code.
base::Json sanitizeHttpStructuredBody(const base::Json& value, const QString& key, bool redactInfo) {
    if (value.is_object()) {
        base::Json out = base::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString memberKey = QString::fromStdString(it.key());
            if (isRedactedInfo(redactInfo, memberKey)) {
                out.emplace(it.key(), logan_mask::kRedacted.toStdString());
            } else {
                out.emplace(it.key(), sanitizeHttpStructuredBody(it.value(), memberKey, false));
            }
        }
        return out;
    }
    if (value.is_array()) {
        base::Json out = base::Json::array();
        for (const base::Json& element : value) out.push_back(sanitizeHttpStructuredBody(element, key, false));
        return out;
    }
    return sanitizeHttpBodyLeaf(value, key);
}

// The same masking of a plainly written body, read from its tokens: the compact JSON that
// decoding the body, sanitizeHttpStructuredBody and encoding would give, without building
// either document.
//
// One object per body, used once, on the calling thread. It does not read the grammar
// again: the tokens must be logan_plain_json's plain reading of the text.
class PlainBodyMasking {
public:
    PlainBodyMasking(std::string_view text, const std::vector<logan_plain_json::Token>& tokens)
        : _text(text), _tokens(tokens) {
        _out.reserve(text.size() + 16);
    }

    std::string masked(bool redactInfo) {
        _write(0, QString(), redactInfo);
        return std::move(_out);
    }

private:
    using Kind = logan_plain_json::Kind;

    // The members of the map that begins at `object`: each key's index (its value follows it).
    template <class Visit>
    void _forEachMember(std::uint32_t object, Visit&& visit) const {
        for (std::uint32_t key = object + 1; key < _tokens[object].close; key = _tokens[key + 1].close + 1) visit(key);
    }

    QString _key(std::uint32_t key) const {
        const std::string_view bytes = _tokens[key].in(_text);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    base::Json _scalar(const logan_plain_json::Token& token) const {
        const std::string_view bytes = token.in(_text);
        switch (token.kind) {
            case Kind::string: return std::string(bytes);
            case Kind::integer: return logan_plain_json::integerJson(bytes);
            default: return bytes == "null" ? base::Json() : base::Json(bytes == "true");
        }
    }

    // Writes the value at `at` under `key`; returns the index after it.
    std::uint32_t _write(std::uint32_t at, const QString& key, bool redactInfo) {
        const logan_plain_json::Token& token = _tokens[at];
        if (token.kind == Kind::objectBegin) {
            _out += '{';
            _forEachMember(at, [&](std::uint32_t member) {
                if (member != at + 1) _out += ',';
                _out += '"';
                _out += _tokens[member].in(_text);  // plain: written as the encoder writes it
                _out += "\":";
                const QString memberKey = _key(member);
                if (isRedactedInfo(redactInfo, memberKey)) {
                    _out += logan_json::encode(logan_mask::kRedacted.toStdString());
                } else {
                    _write(member + 1, memberKey, false);
                }
            });
            _out += '}';
            return token.close + 1;
        }
        if (token.kind == Kind::arrayBegin) {
            _out += '[';
            for (std::uint32_t element = at + 1; element < token.close; element = _write(element, key, false)) {
                if (element != at + 1) _out += ',';
            }
            _out += ']';
            return token.close + 1;
        }
        _out += logan_json::encode(sanitizeHttpBodyLeaf(_scalar(token), key));
        return at + 1;
    }

    std::string_view _text;
    const std::vector<logan_plain_json::Token>& _tokens;
    std::string _out;
};

QString sanitizeHttpBodyForFileWrite(const QString& body, const std::optional<QString>& contentType, bool redact) {
    qsizetype coreEnd = body.size();
    while (coreEnd > 0 && body[coreEnd - 1] == u'\n') --coreEnd;
    const QString trailing = body.mid(coreEnd);
    const QString core = trimmed(body.left(coreEnd));
    if (core.isEmpty()) return body;
    if (core.startsWith(kBodyOmitted)) return core + trailing;
    const std::string text = core.toStdString();
    const logan_plain_json::Reading reading = logan_plain_json::read(text);
    if (reading.verdict == logan_plain_json::Verdict::plain) {
        return QString::fromStdString(PlainBodyMasking(text, reading.tokens).masked(redact)) + trailing;
    }
    const std::optional<base::Json> decoded =
        reading.verdict == logan_plain_json::Verdict::notJson ? std::nullopt : logan_json::decode(text);
    if (decoded && !decoded->is_null()) {
        const base::Json masked = sanitizeHttpStructuredBody(*decoded, QString(), redact);
        return QString::fromStdString(logan_json::encode(masked)) + trailing;
    }
    return kBodyOmitted + u"contentType: "_s + contentType.value_or(QStringLiteral("unknown")) + u" bodyLength: "_s +
           QString::number(codePoints(core)) + trailing;
}

// A body of an HTTP text block: its label ("Request Data:", "Response Data:" or
// "Response Text:" and a line break) from `start` to `end`.
struct BodySection {
    qsizetype start;
    qsizetype end;
    bool request;
};

constexpr std::array<std::u16string_view, 3> kBodyLabels = {u"Request Data:", u"Response Data:", u"Response Text:"};

// Whether `text` holds a body label anywhere, in one search for their first letter.
bool holdsBodyLabel(QStringView text) {
    for (qsizetype at = text.indexOf(u'R'); at >= 0; at = text.indexOf(u'R', at + 1)) {
        const QStringView rest = text.sliced(at);
        if (std::any_of(kBodyLabels.begin(), kBodyLabels.end(),
                        [rest](std::u16string_view label) { return rest.startsWith(QStringView(label)); })) {
            return true;
        }
    }
    return false;
}

// Every body label of `text`, left to right: the matches of
// (Request Data|Response Data|Response Text):\r?\n (none in a text that is not valid UTF-16).
std::vector<BodySection> bodySections(QStringView text) {
    std::vector<BodySection> sections;
    if (!logan_sanitizer::isValidUtf16(text)) return sections;
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'R'); at >= 0; at = text.indexOf(u'R', at + 1)) {
        for (const std::u16string_view label : kBodyLabels) {  // at most one stands at a place
            if (!text.sliced(at).startsWith(QStringView(label))) continue;
            qsizetype end = at + static_cast<qsizetype>(label.size());
            if (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n') end += 2;
            else if (end < n && text[end] == u'\n') end += 1;
            else break;
            sections.push_back({at, end, label == kBodyLabels[0]});
            at = end - 1;
            break;
        }
    }
    return sections;
}

// Where a request body that begins `body` ends: the start of the first match of
// \r?\n(?:statusCode|type|message|error): (none in a text that is not valid UTF-16).
std::optional<qsizetype> requestBodyEnd(QStringView body) {
    static constexpr std::array<std::u16string_view, 4> kNext = {u"statusCode:", u"type:", u"message:", u"error:"};
    if (!logan_sanitizer::isValidUtf16(body)) return std::nullopt;
    for (qsizetype at = body.indexOf(u'\n'); at >= 0; at = body.indexOf(u'\n', at + 1)) {
        const QStringView rest = body.sliced(at + 1);
        if (std::any_of(kNext.begin(), kNext.end(), [rest](std::u16string_view next) { return rest.startsWith(QStringView(next)); })) {
            return at > 0 && body[at - 1] == u'\r' ? at - 1 : at;
        }
    }
    return std::nullopt;
}

QString sanitizeFormattedNetworkMessage(const QString& message) {
    // Without a body's label there is no body, and nothing here would change.
    if (!holdsBodyLabel(message) && !logan_sanitizer::holdsCaseless(message, "headers:")) {
        return message;
    }
    const std::optional<QString> contentType = extractContentType(message);
    QString text = sanitizeHttpHeaderBlocks(message);
    const bool tokenReply = containsTokenReplyUri(text);

    const std::vector<BodySection> sections = bodySections(text);
    for (std::size_t i = sections.size(); i-- > 0;) {
        const qsizetype bodyStart = sections[i].end;
        qsizetype bodyEnd = i + 1 < sections.size() ? sections[i + 1].start : text.size();
        if (sections[i].request) {
            // The line break that ends the body stays with it.
            if (const std::optional<qsizetype> end = requestBodyEnd(QStringView(text).sliced(bodyStart, bodyEnd - bodyStart))) {
                bodyEnd = bodyStart + *end + 1;
            }
        }
        const QString body = text.mid(bodyStart, bodyEnd - bodyStart);
        const bool redact = tokenReply && !sections[i].request;
        text.replace(bodyStart, bodyEnd - bodyStart, sanitizeHttpBodyForFileWrite(body, contentType, redact));
    }
    return text;
}

// ---- Tunnel (awg) records ----

QString replaceEscapedAwgUapiValue(const QString& text, std::span<const QString> set,
                                   const std::function<QString(std::size_t, const QString&, const QString&)>& masker) {
    return logan_sanitizer::replaceKeyValues(text, set, logan_sanitizer::KeyShape::escapedLine,
                                             [&](const logan_sanitizer::KeyValueMatch& match) -> std::optional<QString> {
                                                 if (match.value.isEmpty() || logan_mask::isAlreadyMasked(match.value)) {
                                                     return std::nullopt;
                                                 }
                                                 return masker(match.member, match.value.toString(), set[match.member]);
                                             });
}

// The lines of UAPI text, [start, length), as the pattern
// ^(?:public_key|private_key|preshared_key|endpoint|allowed_ip|replace_allowed_ips|replace_peers|
// persistent_keepalive_interval|allow_roaming|remove|update_only|listen_port|fwmark)=.*(?:\r?\n|$)
// (multi-line) finds them left to right: a line that begins with a field's name and "=", with
// the "\n" or "\r\n" that ends it (a lone "\r", U+2028 or U+2029 is left after it). Every such
// line is found, since no match reaches the start of the next line. None in a text that is not
// valid UTF-16, in which no pattern matches.
std::vector<std::pair<qsizetype, qsizetype>> uapiLines(QStringView text) {
    static constexpr std::array<std::u16string_view, 13> kFields = {
        u"public_key", u"private_key", u"preshared_key", u"endpoint", u"allowed_ip", u"replace_allowed_ips",
        u"replace_peers", u"persistent_keepalive_interval", u"allow_roaming", u"remove", u"update_only",
        u"listen_port", u"fwmark",
    };
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    if (!logan_sanitizer::isValidUtf16(text)) return lines;
    const qsizetype n = text.size();
    // A line begins at the start and after every line terminator ("\r\n" holds an empty one).
    for (qsizetype start = 0; start < n;) {
        qsizetype end = start;
        while (end < n && !logan_sanitizer::isLineTerminator(text[end].unicode())) ++end;
        const QStringView line = text.sliced(start, end - start);
        const bool field = std::any_of(kFields.begin(), kFields.end(), [line](std::u16string_view name) {
            const auto length = static_cast<qsizetype>(name.size());
            return line.size() > length && line.startsWith(QStringView(name)) && line[length] == u'=';
        });
        if (field) {
            qsizetype matchEnd = end;
            if (end < n && text[end] == u'\n') matchEnd = end + 1;
            else if (end + 1 < n && text[end] == u'\r' && text[end + 1] == u'\n') matchEnd = end + 2;
            lines.emplace_back(start, matchEnd - start);
        }
        start = end + 1;
    }
    return lines;
}

QString sanitizeFormattedAwgMessage(const QString& message) {
    // The string's characters are matched possessively: the matcher's stack would not hold a
    // backtracking point per character of a long configuration, and no backtrack can end the
    // string anywhere else.
    thread_local const QRegularExpression jsonUapi = script_regex::compile(uR"re("uapiConfig"\s*:\s*"(?:\\.|[^"\\])*+")re"_s);

    // The rules' passes are left out for a text without what each of their matches holds.
    QString text = !logan_sanitizer::holds(message, u"\"uapiConfig\"") ? message : replaceAllMapped(message, jsonUapi, [](const QRegularExpressionMatch& m) {
        const QString whole = m.captured(0);
        return uR"re("uapiConfig":"<omitted>","uapiHash":")re"_s + sha256Prefix12(whole) + uR"re(","uapiChars":)re"_s +
               QString::number(whole.size());
    });

    // A configuration has a line that begins with "public_key=" (^public_key=, multi-line);
    // such a line is one of the UAPI lines.
    const std::vector<std::pair<qsizetype, qsizetype>> lines =
        logan_sanitizer::holds(text, u"public_key=") ? uapiLines(text) : std::vector<std::pair<qsizetype, qsizetype>>();
    if (std::any_of(lines.begin(), lines.end(), [&text](const auto& line) {
            return QStringView(text).sliced(line.first).startsWith(u"public_key=");
        })) {
        QString joined;
        for (const auto& [start, length] : lines) joined += QStringView(text).sliced(start, length);
        if (lines.size() >= 2) {
            const QString summary = u"uapiOmitted=true uapiHash="_s + sha256Prefix12(joined) + u" fieldCount="_s +
                                    QString::number(lines.size()) + u"\n"_s;
            for (std::size_t i = lines.size(); i-- > 0;) {
                text.replace(lines[i].first, lines[i].second, i == 0 ? summary : QString());
            }
        }
    }

    // Secret keys are redacted, then public keys shortened, then endpoints masked: one scan
    // for the three sets.
    const std::size_t secretMembers = logan_keys::tunnelSecretKeys().size();
    const std::size_t publicMembers = logan_keys::tunnelPublicKeys().size();
    return replaceEscapedAwgUapiValue(text, logan_keys::tunnelKeys(),
                                      [=](std::size_t index, const QString& value, const QString& member) {
                                          if (index < secretMembers) return logan_mask::kRedacted;
                                          if (index < secretMembers + publicMembers) {
                                              return logan_mask::maskPartialByKey(member, value);
                                          }
                                          return logan_mask::maskNetworkValue(value);
                                      });
}

// Addresses in the P2P control transport's protocol records stay in clear: they are
// already accompanied by their hash and length, and diagnosing a path needs them.
QString protectP2pProtocolAddresses(const QString& text, ProtectedLogText& protection) {
    thread_local const QRegularExpression record = script_regex::compile(
        uR"re(\bP2P TCP event=protocol direction=(?:request|response|ignoredResponse) requestId=\d+ expectedApi=(?:/(?:start/mapping|get/network|request/network|request/ping|network/status)(?:/ack)?|other) (ip|ipv6|publicIP|wanIP|cloudChannelIP|serverIPv6|serverPublicIP|serverWanIP)Present=true \1Type=string \1Value="([0-9a-fA-F:.]+)"(?= \1Hash=[0-9a-f]{16} \1Chars=\d+\b))re"_s);
    if (!logan_sanitizer::holds(text, u"P2P TCP event=protocol ")) return text;  // no such record
    return replaceAllMapped(text, record, [&protection](const QRegularExpressionMatch& m) {
        QString whole = m.captured(0);
        const QString address = m.captured(2);
        const std::string utf8 = address.toStdString();
        if (!ip_literal::isIpv4(utf8) && !ip_literal::isIpv6(utf8)) return whole;
        const QString quoted = u'"' + address + u'"';
        const qsizetype at = whole.indexOf(quoted);
        return whole.replace(at, quoted.size(), u'"' + protection.save(address) + u'"');
    });
}

// ---- By record type ----

QString sanitizeRecord(const QString& message, std::optional<LoganLogType> type) {
    if (type == LoganLogType::network) {
        // Only a text that begins with "{" can be an event: the others are not converted to ask.
        if (message.startsWith(u'{')) {
            if (std::optional<std::string> event = HttpLogEvent::tryEncode(message.toStdString())) {
                return QString::fromStdString(*event);
            }
        }
        return logan_sanitizer::sanitizeText(sanitizeFormattedNetworkMessage(message));
    }
    if (type == LoganLogType::awg) {
        const QString formatted = sanitizeFormattedAwgMessage(message);
        ProtectedLogText addresses(formatted, QStringLiteral("__LOGAN_P2P_ADDRESS__"));
        const QString protectedText = protectP2pProtocolAddresses(formatted, addresses);
        return addresses.restore(logan_sanitizer::sanitizeText(protectedText));
    }
    return logan_sanitizer::sanitizeText(message);
}

// Call only inside a catch block.
QString failureText() { return kFailurePrefix + QString::fromStdString(logan_error_type::currentExceptionTypeName()); }

QString sanitizeRecordSafely(const QString& message, std::optional<LoganLogType> type) {
    try {
        return sanitizeRecord(message, type);
    } catch (...) {
        return failureText();
    }
}

// The end of a record's stamp "[yyyy-MM-dd HH:mm:ss] " at `at`, or -1.
qsizetype stampEnd(QStringView text, qsizetype at) {
    static constexpr std::u16string_view kShape = u"[0000-00-00 00:00:00] ";  // "0": any ASCII digit
    if (text.size() - at < static_cast<qsizetype>(kShape.size())) return -1;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char16_t c = text[at + static_cast<qsizetype>(i)].unicode();
        if (kShape[i] == u'0' ? (c < u'0' || c > u'9') : c != kShape[i]) return -1;
    }
    return at + static_cast<qsizetype>(kShape.size());
}

// Where each record of a stored log begins: a stamp and "[" at the start of a line (after
// any line terminator), the first line excepted.
std::vector<qsizetype> recordStarts(QStringView text) {
    std::vector<qsizetype> starts;
    for (qsizetype at = text.indexOf(u'[', 1); at >= 0; at = text.indexOf(u'[', at + 1)) {
        if (!logan_sanitizer::isLineTerminator(text[at - 1].unicode())) continue;
        const qsizetype end = stampEnd(text, at);
        if (end >= 0 && end < text.size() && text[end] == u'[') starts.push_back(at);
    }
    return starts;
}

// Whether `text` begins with the ASCII `head` (a plain comparison, without the library's call
// per mark).
bool beginsWith(QStringView text, std::string_view head) {
    if (text.size() < static_cast<qsizetype>(head.size())) return false;
    const char16_t* data = text.utf16();
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (data[i] != static_cast<char16_t>(head[i])) return false;
    }
    return true;
}

// Which record type a stored piece is masked as: a network record names its type or holds
// a block of the HTTP client's request logger; a tunnel record names its type. Only the
// places of a "]" or a "*" can begin a mark; the library finds them several characters at a
// time, and any network mark decides before a tunnel one.
std::optional<LoganLogType> storedPieceType(QStringView piece) {
    bool awg = false;
    for (qsizetype at = piece.indexOf(u']'); at >= 0; at = piece.indexOf(u']', at + 1)) {
        const QStringView rest = piece.sliced(at);
        if (beginsWith(rest, "] [NETWORK] ")) return LoganLogType::network;
        awg = awg || beginsWith(rest, "] [AWG] ");
    }
    for (qsizetype at = piece.indexOf(u'*'); at >= 0; at = piece.indexOf(u'*', at + 1)) {
        const QStringView rest = piece.sliced(at);
        if (beginsWith(rest, "*** Request ***") || beginsWith(rest, "*** Response ***") ||
            beginsWith(rest, LoganFileSanitizer::kHttpClientErrorBlockMarker)) {
            return LoganLogType::network;
        }
    }
    if (awg) return LoganLogType::awg;
    return std::nullopt;
}

QString sanitizeStoredPiece(const QString& piece) {
    static constexpr std::string_view kHttpEventHead = "[NETWORK] [HTTP] ";
    const qsizetype stamp = stampEnd(piece, 0);
    if (stamp >= 0 && beginsWith(QStringView(piece).sliced(stamp), kHttpEventHead)) {
        const qsizetype head = stamp + static_cast<qsizetype>(kHttpEventHead.size());
        QStringView rest = QStringView(piece).sliced(head);
        // The line break that ends the record is white space to the event's JSON; without it
        // a compact event is kept as it stands rather than decoded and encoded again. Both
        // forms are within the event's length limit, so either gives the same event.
        if (rest.size() <= static_cast<qsizetype>(HttpLogEvent::kMaxEventChars) && rest.endsWith(u'\n')) rest.chop(1);
        const QByteArray utf8 = rest.toUtf8();
        const std::string_view event8(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        if (std::optional<std::string> event = HttpLogEvent::tryEncode(event8)) {
            return piece.first(head) + QString::fromStdString(*event) + (piece.endsWith(u'\n') ? u"\n"_s : u""_s);
        }
    }
    return sanitizeRecordSafely(piece, storedPieceType(piece));
}

// A body line that looks like a record (right after "Request Data:" and the like) is not
// a record of its own: it is replaced by a note of its length. Where each one stands in the
// original text and what replaces it.
struct RecordLikeBody {
    qsizetype start;      // the match: the body's label, its line break and the line
    qsizetype end;
    qsizetype lineStart;  // the line, which would otherwise begin a record
    QString replacement;
};

std::vector<RecordLikeBody> recordLikeBodies(const QString& text) {
    thread_local const QRegularExpression bodyThatLooksLikeRecord = script_regex::compile(
        uR"re(((?:Request Data|Response Data|Response Text):\r?\n)(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[[A-Z]+\][^\r\n]*))re"_s,
        multiLine);
    std::vector<RecordLikeBody> bodies;
    QRegularExpressionMatchIterator it = script_regex::allMatches(bodyThatLooksLikeRecord, text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bodies.push_back({m.capturedStart(), m.capturedEnd(), m.capturedStart(2),
                          m.captured(1) + u"textBodyOmitted=true contentType: unknown bodyLength: "_s +
                              QString::number(codePoints(m.captured(2)))});
    }
    return bodies;
}

// The stored log record by record, each masked as its type asks and written out as UTF-8
// as soon as it is done: the log is neither copied whole with its bodies replaced nor
// collected again as UTF-16, so a large log costs one copy of itself besides the result.
// A replaced body lies inside one record, as its line no longer begins one.
std::string sanitizeStored(const QString& text) {
    const std::vector<RecordLikeBody> bodies = recordLikeBodies(text);
    auto nextBody = bodies.begin();   // the first body not yet written
    auto nextLine = bodies.begin();   // the first body whose line is not yet passed
    // The record [from, to) with the bodies inside it replaced.
    const auto record = [&text, &bodies, &nextBody](qsizetype from, qsizetype to) {
        if (nextBody == bodies.end() || nextBody->start >= to) return text.mid(from, to - from);
        QString piece;
        piece.reserve(to - from);
        qsizetype copied = from;
        for (; nextBody != bodies.end() && nextBody->start < to; ++nextBody) {
            piece += QStringView(text).sliced(copied, nextBody->start - copied);
            piece += nextBody->replacement;
            copied = nextBody->end;
        }
        piece += QStringView(text).sliced(copied, to - copied);
        return piece;
    };
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));  // UTF-8 takes at least a byte per UTF-16 unit
    const auto write = [&out](const QString& masked) {
        const QByteArray utf8 = masked.toUtf8();
        out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    };
    qsizetype pieceStart = 0;
    for (const qsizetype at : recordStarts(text)) {
        // A replaced line begins no record, nor does a place inside it (after a line
        // separator, which does not end the line the body takes whole).
        while (nextLine != bodies.end() && nextLine->end <= at) ++nextLine;
        if (nextLine != bodies.end() && nextLine->lineStart <= at) continue;
        write(sanitizeStoredPiece(record(pieceStart, at)));
        pieceStart = at;
    }
    write(sanitizeStoredPiece(record(pieceStart, text.size())));
    return out;
}

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string LoganFileSanitizer::sanitizeForLog(std::string_view message, std::optional<LoganLogType> type) {
    return sanitizeRecordSafely(fromUtf8(message), type).toStdString();
}

std::string LoganFileSanitizer::sanitizeStoredLog(std::string_view text) {
    try {
        return sanitizeStored(fromUtf8(text));
    } catch (...) {
        return failureText().toStdString();
    }
}

}  // namespace lumvale
