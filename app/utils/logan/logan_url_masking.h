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

// Every URL, and every path-only target, rebuilt with each query and fragment parameter
// value replaced by its name: preserved names keep the value, "code", "bindCode" and
// full-mask names give "<redacted>", any other name masks the value as a structured value
// under that name. Scheme, host, port and path are left as they are; a URL that does not
// parse stays. A path target that holds a URL is masked as one target with it.
QString sanitizeUrls(const QString& text);

}  // namespace logan_url

}  // namespace lumvale
