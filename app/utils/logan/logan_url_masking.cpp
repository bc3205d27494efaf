#include "app/utils/logan/logan_url_masking.h"

#include "app/utils/ip_literal.h"
#include "app/utils/logan/logan_key_rules.h"
#include "app/utils/logan/logan_maskers.h"
#include "app/utils/logan/logan_sanitizer_internal.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace logan_url {
namespace {

// What the URL of free text does not hold.
bool endsUrl(char16_t c) {
    return c == u'"' || c == u'\'' || c == u'<' || c == u'>' || logan_sanitizer::isPatternSpace(c);
}

// What may stand before the "/" of a path-only target: a blank, a quote, an opening
// bracket, ">" or "=" (a request line, a quoted or bracketed target, a key's value).
bool beginsPathTarget(char16_t c) {
    return c == u'"' || c == u'\'' || c == u'(' || c == u'[' || c == u'<' || c == u'>' || c == u'=' ||
           logan_sanitizer::isPatternSpace(c);
}

bool isAsciiDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
}

qsizetype schemeLength(QStringView text) {
    const auto isAsciiLetter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.isEmpty() || !isAsciiLetter(text[0].unicode())) return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ':') return i + 1;
        const bool allowed = isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
        if (!allowed) return 0;
    }
    return 0;
}

bool validAuthority(QStringView authority) {
    const qsizetype at = authority.lastIndexOf(u'@');
    const QStringView hostPort = at >= 0 ? authority.mid(at + 1) : authority;
    QStringView port;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) return false;
        QStringView address = hostPort.mid(1, close - 1);
        const qsizetype zone = address.indexOf(u'%');
        if (zone >= 0) address = address.left(zone);
        if (!ip_literal::isIpv6(address.toUtf8().toStdString())) return false;
        const QStringView rest = hostPort.mid(close + 1);
        if (rest.isEmpty()) return true;
        if (!rest.startsWith(u':')) return false;
        port = rest.mid(1);
    } else {
        if (hostPort.contains(u'[') || hostPort.contains(u']')) return false;
        const qsizetype colon = hostPort.lastIndexOf(u':');
        if (colon >= 0) port = hostPort.mid(colon + 1);
    }
    return isAsciiDigits(port);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;  // the callers pass hex digits only
}

// Whether a UTF-8 byte stays as it is in an encoded query component.
constexpr std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> unreserved{};
    for (int c = 'a'; c <= 'z'; ++c) unreserved[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) unreserved[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) unreserved[static_cast<std::size_t>(c)] = true;
    for (const char c : std::string_view("-_.!~*'()")) unreserved[static_cast<unsigned char>(c)] = true;
    return unreserved;
}();

// Whether every character of `text` stays as it is in an encoded query component; such a
// text also decodes to itself (it holds no "+" and no "%"), so both are left out for it.
bool isPlainComponent(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && kUnreserved[c.unicode()]; });
}

QString decodeQueryComponent(QStringView text) {
    if (isPlainComponent(text)) return text.toString();
    const QByteArray bytes = text.toUtf8();
    if (!bytes.contains('+') && !bytes.contains('%')) return QString::fromUtf8(bytes);
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(bytes[i + 2]))) {
            out += static_cast<char>(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

QString encodeQueryComponent(const QString& text) {
    if (isPlainComponent(text)) return text;
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out(3 * bytes.size(), Qt::Uninitialized);  // the longest form: every byte escaped
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (kUnreserved[u]) {
            *to++ = u;
        } else if (u == ' ') {
            *to++ = u'+';
        } else {
            *to++ = u'%';
            *to++ = static_cast<char16_t>(hex[u >> 4]);
            *to++ = static_cast<char16_t>(hex[u & 0xF]);
        }
    }
    out.truncate(to - reinterpret_cast<const char16_t*>(out.constData()));
    return out;
}

// `urlDepth` is that of the text that holds the URL; the value lies one deeper.
QString replaceParameterValue(const QString& name, const QString& value, int urlDepth) {
    const QString key = logan_keys::normalizeKey(name);
    if (logan_keys::isPreservedKey(key)) return value;
    if (logan_keys::isCodeKey(key) || logan_keys::isFullMaskKey(key)) return logan_mask::kRedacted;
    const bool readAsText = !logan_keys::isPartialMaskKey(key) && !logan_keys::isNetworkMaskKey(key);
    if (readAsText && urlDepth >= kMaxUrlDepth && !value.isEmpty()) return logan_mask::kRedacted;
    return logan_sanitizer::sanitizeTextLeaf(value, key, urlDepth + 1);
}

// "name=value" parts joined by "&": each value replaced by its name; a part without "="
// stays as written. Names and values are encoded again only in a text outside every URL:
// inside a parameter value they stay decoded, since the URL that holds that value
// encodes the whole value once.
QString sanitizeParameterString(const QString& parameters, int urlDepth) {
    const bool encode = urlDepth == 0;
    QStringList parts = parameters.split(u'&');
    for (QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = decodeQueryComponent(QStringView(part).left(eq));
        const QString value = decodeQueryComponent(QStringView(part).mid(eq + 1));
        const QString masked = replaceParameterValue(name, value, urlDepth);
        part = encode ? encodeQueryComponent(name) + u'=' + encodeQueryComponent(masked) : name + u'=' + masked;
    }
    return parts.join(u'&');
}

// The spans in text order, each character in at most one: spans that overlap become their
// union, masked as one target. A URL that begins inside a path target's run ends where the
// run ends, so the target holds it, as one pattern for both would have matched the whole run
// from its first place. Spans that only touch stay apart.
std::vector<Span> mergedSpans(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    merged.reserve(spans.size());
    for (const Span& span : spans) {
        if (!merged.empty() && span.first < merged.back().second) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

QString rebuild(const UriParts& uri, int urlDepth) {
    QString out = uri.head;
    if (uri.query) {
        out += u'?';
        out += uri.query->isEmpty() ? *uri.query : sanitizeParameterString(*uri.query, urlDepth);
    }
    if (uri.fragment) {
        out += u'#';
        out += uri.fragment->isEmpty() ? *uri.fragment : sanitizeParameterString(*uri.fragment, urlDepth);
    }
    if (urlDepth > 0) return out;  // nothing was encoded, so no encoded mark to turn back
    return out.replace(u"%3Credacted%3E"_s, logan_mask::kRedacted);
}

}  // namespace

std::vector<Span> urlSpans(QStringView text) {
    // Read from each "://": the scheme before it, the rest after it. A span ends at the first
    // character that ends a URL, so a later "://" inside a span starts nothing.
    std::vector<Span> spans;
    qsizetype position = 0;  // the next URL begins here or later
    const char16_t* data = text.utf16();
    // From one ":" to the next by the library's search, which reads many characters a step.
    for (qsizetype mark = text.indexOf(u':'); mark >= 0 && mark + 2 < text.size(); mark = text.indexOf(u':', mark + 1)) {
        if (data[mark + 1] != u'/' || data[mark + 2] != u'/') continue;
        qsizetype start = -1;
        if (mark >= 5 && logan_sanitizer::holdsCaseless(text.sliced(mark - 5, 5), "https")) start = mark - 5;
        else if (mark >= 4 && logan_sanitizer::holdsCaseless(text.sliced(mark - 4, 4), "http")) start = mark - 4;
        if (start < position) continue;
        qsizetype end = mark + 3;
        while (end < text.size() && !endsUrl(text[end].unicode())) ++end;
        end = logan_sanitizer::endBeforeUnopenedClosers(text, start, end);
        if (end == mark + 3) continue;
        spans.emplace_back(start, end);
        position = end;
    }
    return spans;
}

std::vector<Span> pathTargetSpans(QStringView text, const std::vector<Span>& urls) {
    std::vector<Span> spans;
    auto url = urls.begin();
    qsizetype position = 0;  // the next target begins here or later
    for (qsizetype slash = text.indexOf(u'/'); slash >= 0; slash = text.indexOf(u'/', std::max(slash + 1, position))) {
        while (url != urls.end() && url->second <= slash) ++url;
        if (url != urls.end() && url->first <= slash) {  // a URL's own path
            position = url->second;
            continue;
        }
        if (slash > 0 && !beginsPathTarget(text[slash - 1].unicode())) continue;
        qsizetype end = slash + 1;
        while (end < text.size() && !endsUrl(text[end].unicode())) ++end;
        position = end;
        end = logan_sanitizer::endBeforeUnopenedClosers(text, slash, end);
        if (text.sliced(slash, end - slash).contains(u'?')) spans.emplace_back(slash, end);
    }
    return spans;
}

std::optional<UriParts> parseUri(QStringView text) {
    const qsizetype scheme = schemeLength(text);
    qsizetype pathStart = scheme;
    if (text.mid(scheme).startsWith(u"//"_s)) {
        const qsizetype authorityStart = scheme + 2;
        qsizetype authorityEnd = authorityStart;
        while (authorityEnd < text.size() && text[authorityEnd] != u'/' && text[authorityEnd] != u'?' &&
               text[authorityEnd] != u'#') {
            ++authorityEnd;
        }
        if (!validAuthority(text.mid(authorityStart, authorityEnd - authorityStart))) return std::nullopt;
        pathStart = authorityEnd;
    }
    UriParts parts;
    const qsizetype hash = text.indexOf(u'#', pathStart);
    const QStringView beforeFragment = hash >= 0 ? text.left(hash) : text;
    const qsizetype question = beforeFragment.indexOf(u'?', pathStart);
    const qsizetype headEnd = question >= 0 ? question : beforeFragment.size();
    parts.head = text.left(headEnd).toString();
    parts.path = text.mid(pathStart, headEnd - pathStart).toString();
    if (question >= 0) parts.query = beforeFragment.mid(question + 1).toString();
    if (hash >= 0) parts.fragment = text.mid(hash + 1).toString();
    return parts;
}

QString sanitizeUrls(const QString& text, int urlDepth) {
    const bool urlMark = logan_sanitizer::holds(text, u"://");
    if (!urlMark && !text.contains(u'?')) return text;  // no URL and no target with a query
    std::vector<Span> urls;
    if (urlMark) urls = urlSpans(text);
    std::vector<Span> spans = pathTargetSpans(text, urls);
    if (spans.empty() && urls.empty()) return text;
    spans.insert(spans.end(), urls.begin(), urls.end());
    spans = mergedSpans(std::move(spans));
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const auto& [start, end] : spans) {
        out += QStringView(text).sliced(copied, start - copied);
        const QStringView url = QStringView(text).sliced(start, end - start);
        const std::optional<UriParts> parts = parseUri(url);
        if (parts) out += rebuild(*parts, urlDepth);
        else out += url;
        copied = end;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

}  // namespace logan_url

}  // namespace lumvale
