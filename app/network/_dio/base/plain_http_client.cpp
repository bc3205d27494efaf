/*
 * Runs one GET over a socket and settles one future with the reply or the first failure. Every
 * arrival of bytes goes through the size limit, then the parser, and the step that completes the
 * reply also completes the future and aborts the socket. A close by the server is the one socket
 * error that can still succeed, since a reply may run to the end of the stream. The completer's
 * state decides who wins: once it is completed, later bytes, errors and closes change nothing in
 * the result.
 */
#include "app/network/_dio/base/plain_http_client.h"

#include "app/network/_dio/base/http_connection.h"
#include "app/network/_dio/base/http_exchange.h"
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response_parser.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QUrl>

#include <exception>
#include <optional>
#include <stdexcept>

namespace lumvale {

namespace {

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SocketHttpClient final : public PlainHttpClient {
public:
    ~SocketHttpClient() override { close(); }

    base::Future<PlainHttpReply> get(const std::string& url) override {
        // Thrown straight to the caller, not through the future. The socket is kept after the
        // reply and after close(), so a used client stays used.
        if (_socket) throw std::logic_error("one request per client");
        const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
        if (!target.isValid() || target.scheme() != QLatin1String("http") || target.host().isEmpty()) {
            return base::Future<PlainHttpReply>::error(
                std::make_exception_ptr(HttpError("only http URLs with a host are supported")));
        }
        // Created only once the URL has passed, so a rejected URL does not use up the client's one
        // request.
        _socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = _socket.get();
        const QByteArray request = "GET " + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                                   " HTTP/1.1\r\nHost: " + target.authority(QUrl::FullyEncoded).toUtf8() +
                                   "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
        // The request is captured by value because the connection comes up after get() has
        // returned.
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            attempt([&] { return take(received(*socket)); });
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                attempt([&] {
                    // Bytes may still wait in the socket when the server closes, so they are
                    // parsed before the end of the stream is declared.
                    if (auto reply = take(received(*socket))) return reply;
                    try {
                        _parser.finish();
                    } catch (const HttpParseError&) {
                        // The text the lookups log for a reply cut short.
                        throw HttpError("connection closed before the reply was complete");
                    }
                    return std::optional(replyRead());
                });
            } else {
                fail(HttpError(socket->errorString().toStdString()));
            }
        });
        socket->connectToHost(target.host(), static_cast<quint16>(target.port(80)));
        return _completer.future();
    }

    void close() override {
        if (!_socket) return;
        // Disconnected before the abort in fail(), so no handler runs into this object while it is
        // closing or being destroyed.
        QObject::disconnect(_socket.get(), nullptr, nullptr, nullptr);
        fail(HttpError("client closed"));
    }

private:
    // What the socket holds, counted against the reply's limit before it is kept.
    QByteArray received(QTcpSocket& socket) {
        QByteArray bytes = readAvailable(socket);
        // Counted before the parser sees the bytes, so an oversized reply fails here instead of
        // growing the body.
        _sizeLimit.take(bytes.size());
        return bytes;
    }

    // The reply once `bytes` complete it.
    std::optional<PlainHttpReply> take(const QByteArray& bytes) {
        if (!_parser.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
            return std::nullopt;
        }
        return replyRead();
    }

    PlainHttpReply replyRead() { return PlainHttpReply{_parser.statusCode(), _parser.takeBody()}; }

    template <class Step>
    void attempt(Step step) {
        if (_completer.isCompleted()) return;
        try {
            if (auto reply = step()) {
                _completer.complete(std::move(*reply));
                _socket->abort();
            }
        } catch (const HttpError& error) {
            fail(error);
        } catch (const HttpParseError& error) {
            fail(error);
        } catch (const HttpReplyTooLargeError& error) {
            fail(error);
        }
    }

    // A template so that completeError receives the error under its own type rather than sliced to
    // a common base.
    template <class Failure>
    void fail(const Failure& error) {
        // A second failure, or close() after a finished reply, keeps the first outcome and only
        // drops the connection.
        if (!_completer.isCompleted()) _completer.completeError(error);
        if (_socket) _socket->abort();
    }

    std::unique_ptr<QTcpSocket> _socket;
    base::Completer<PlainHttpReply> _completer;
    HttpResponseParser _parser;
    HttpReplySizeLimit _sizeLimit{kDefaultMaxReplyBytes};
};

}  // namespace

std::unique_ptr<PlainHttpClient> makeSocketHttpClient() { return std::make_unique<SocketHttpClient>(); }

}  // namespace lumvale
