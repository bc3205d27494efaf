/*
 * Finds the end of a request head in the bytes gathered so far and composes the head of a reply,
 * keeping no state between calls.
 */
#include "standins/raw_http/raw_http.h"

namespace lumvale::standins {

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

std::optional<QByteArray> completeRequestHead(const QByteArray& received) {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    // The blank line and the last field's line break are left out: "GET / HTTP/1.1\r\nHost:
    // a\r\n\r\nxyz" gives "GET / HTTP/1.1\r\nHost: a".
    return received.left(end);
}

QByteArray replyHead(int status, const std::vector<std::pair<QByteArray, QByteArray>>& fields) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
    // For status 404 without fields the whole head is "HTTP/1.1 404 Not Found\r\nConnection:
    // close\r\n\r\n".
    return head + "Connection: close\r\n\r\n";
}

}  // namespace lumvale::standins
