#pragma once
// URLs inside log text: query and fragment parameters masked by their names.
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace lumvale {

namespace logan_url {

// A part of a text, [first, second).
using Span = std::pair<qsizetype, qsizetype>;

// Where the http and https URLs of free text stand, left to right and not overlapping: the
// scheme in any letter case, "://", and the characters up to a blank, a quote, "<" or ">"
// (at least one), less the closing brackets at the end that the URL does not open.
std::vector<Span> urlSpans(QStringView text);

// Where the path-only request targets of free text stand ("/cb?code=...", as a request
// line or a callback writes them), left to right and not overlapping: a "/" at the text's
// start or after a blank, a quote, "(", "[", "<", ">" or "=", outside the spans of `urls`,
// up to the next character that ends a URL (closing brackets given back as for a URL), when
// that run holds a "?". A URL may begin inside such a target.
std::vector<Span> pathTargetSpans(QStringView text, const std::vector<Span>& urls);

// The parts of a URI reference; none when it does not parse (a bad port or IPv6 host).
struct UriParts {
    QString head;  // scheme, authority and path as written
    QString path;
    std::optional<QString> query;     // without "?"; none when there is no "?"
    std::optional<QString> fragment;  // without "#"
};
std::optional<UriParts> parseUri(QStringView text);

// How many URL parameter values deep a text may lie and still have the values of its URLs
// read. A value is masked as text, and the URLs in it in turn: unbounded, a text of nested
// queries ("/a?y=/a?y=...") would be read again for each level it nests, on a stack as
// deep as its levels.
constexpr int kMaxUrlDepth = 4;

// Every URL, and every path-only target, of `text` rebuilt with each query and fragment
// parameter value replaced by its name: preserved names keep the value, "code", "bindCode"
// and full-mask names give "<redacted>", partial-mask and network names shorten it, and any
// other name has it masked as text one level deeper; in a text kMaxUrlDepth values deep
// such a value becomes "<redacted>" unread (an empty one stays empty).
// `urlDepth` is how many parameter values `text` lies inside. At 0 names and values are
// encoded again as query components; deeper they stay decoded, since the URL whose value
// holds the text encodes it whole: no character is encoded twice.
// Scheme, host, port and path are left as they are; a URL that does not parse stays. A path
// target that holds a URL is masked as one target with it.
QString sanitizeUrls(const QString& text, int urlDepth);

}  // namespace logan_url

}  // namespace lumvale
