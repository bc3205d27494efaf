/*
 * Turns the bytes of one HTTP request head into a checked method and target plus the decoded code
 * and state. The reader gathers chunks until the blank line, hands the head without it to the
 * parser, and then settles for good on complete or invalid. Parsing is strict: one malformed line
 * refuses the whole request.
 */
#include "app/pages/login/third_party/oauth_callback_request.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace lumvale {

namespace {

bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

// Visible ASCII only: a target never holds blanks, controls or raw non-ASCII bytes.
bool isTarget(std::string_view text) {
    return !text.empty() && text.front() == '/' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The name must run straight up to the colon, so "Host : a" and folded continuation lines are
// refused, as is a stray CR or LF in the value.
bool isHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos && isToken(line.substr(0, colon)) &&
           std::none_of(line.begin(), line.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
}

std::string queryValue(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
}

}  // namespace

std::optional<OAuthCallbackRequest> OAuthCallbackRequest::parse(std::string_view head) {
    // Without a CRLF this is npos: the whole head is then the request line and the header loop is
    // skipped.
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? std::string_view::npos : requestLine.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return std::nullopt;
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // A third space lands in here and fails the version comparison below.
    const std::string_view version = requestLine.substr(secondSpace + 1);
    if (!isToken(method) || !isTarget(target) || (version != "HTTP/1.1" && version != "HTTP/1.0")) return std::nullopt;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // An empty line has no colon and fails, so the head must not end in CRLF.
        if (!isHeaderLine(head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start))) {
            return std::nullopt;
        }
    }

    OAuthCallbackRequest request;
    request.method = std::string(method);
    request.target = std::string(target);
    std::string_view query;
    if (const std::size_t mark = target.find('?'); mark != std::string_view::npos) {
        query = target.substr(mark + 1);
        // A fragment is cut off: "/?code=a#b" yields "code=a".
        query = query.substr(0, query.find('#'));
    }
    const QUrlQuery items(QString::fromLatin1(query.data(), static_cast<qsizetype>(query.size())));
    request.code = queryValue(items, "code");
    request.state = queryValue(items, "state");
    return request;
}

OAuthCallbackRequestReader::Status OAuthCallbackRequestReader::feed(const QByteArray& bytes) {
    if (_status != Status::incomplete) return _status;
    _buffer.append(bytes);
    const qsizetype end = _buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (static_cast<std::size_t>(_buffer.size()) > kMaxHeadBytes) _status = Status::invalid;
        return _status;
    }
    // The limit counts the four terminator bytes: an end of 16380 passes, 16381 is refused even
    // when everything came in one chunk.
    if (static_cast<std::size_t>(end) + 4 > kMaxHeadBytes) {
        _status = Status::invalid;
        return _status;
    }
    _request = OAuthCallbackRequest::parse(std::string_view(_buffer.constData(), static_cast<std::size_t>(end)));
    _status = _request ? Status::complete : Status::invalid;
    // The request owns copies of its strings, so the buffer can go, along with bytes after the
    // blank line.
    _buffer.clear();
    return _status;
}

}  // namespace lumvale
