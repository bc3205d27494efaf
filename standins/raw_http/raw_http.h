#pragma once
// The few pieces of HTTP/1.1 the plain stand-ins speak by hand (they answer one
// request per connection, then close it), shared so that each does not carry
// its own copy.
//
// Thread rule: plain functions over their arguments, any thread.
#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace lumvale::standins {

// The request's head (its lines before the blank line) once `received` holds it
// whole; none before that.
std::optional<QByteArray> completeRequestHead(const QByteArray& received);

// The reply's status line with its reason, the given header fields in order,
// "Connection: close" and the blank line.
QByteArray replyHead(int status, const std::vector<std::pair<QByteArray, QByteArray>>& fields);

}  // namespace lumvale::standins
