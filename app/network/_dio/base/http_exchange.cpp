/*
 * Sends one request over an open socket and gathers the reply, driven by socket signals, a cancel
 * token and three timers. Received bytes pass the size limit first and the parser second.
 * Whichever comes first, a whole reply or a failure, ends in succeed() or failWith(), which detach
 * the callbacks, drop the socket and complete the future once. The object owns itself through
 * `_self` from start() until then, while its callbacks hold weak references and do nothing once it
 * is gone.
 */
#include "app/network/_dio/base/http_exchange.h"

#include "app/network/_dio/base/http_response_parser.h"
#include "base/async/clock.h"

#include <vector>

namespace lumvale {

std::string cancelMessage(const HttpCancelToken& token) {
    return "The request was manually cancelled by the user: " + token.reason().value_or("cancelled");
}

namespace {

class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(SocketHandle socket, HttpTimeouts timeouts, std::int64_t maxReplyBytes,
             std::optional<HttpCancelToken> token, bool bodyless, HttpBodySink bodySink)
        : _socket(std::move(socket)),
          _timeouts(timeouts),
          _sizeLimit(maxReplyBytes),
          _token(std::move(token)),
          _parser(bodyless) {
        if (bodySink) {
            // Capturing `this` is sound because the parser that holds this function is a member of
            // the same object. Status and headers are read at each call, so the sink gets them as
            // parsed so far.
            _parser.setBodySink([this, sink = std::move(bodySink)](std::string_view bytes) {
                sink(_parser.statusCode(), _parser.headers(), bytes);
            });
        }
    }

    base::Future<HttpRawReply> start(const QByteArray& request) {
        _self = shared_from_this();
        std::weak_ptr<Exchange> weak = _self;
        QSslSocket* raw = _socket.get();
        auto on = [&](auto signal, auto handler) {
            _links.push_back(QObject::connect(raw, signal, raw, [weak, handler] {
                if (auto self = weak.lock()) ((*self).*handler)();
            }));
        };
        on(&QIODevice::readyRead, &Exchange::onReadable);
        on(&QIODevice::bytesWritten, &Exchange::onPlainBytesWritten);
        on(&QSslSocket::encryptedBytesWritten, &Exchange::checkSent);
        on(&QAbstractSocket::disconnected, &Exchange::onClosed);
        _links.push_back(QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [weak](QAbstractSocket::SocketError e) {
            if (auto self = weak.lock()) self->onSocketError(e);
        }));
        if (_token) {
            // The listener gets its own copy of the token, from which it reads the reason when it
            // runs.
            _cancelId = _token->addListener([weak, token = *_token] {
                if (auto self = weak.lock()) self->fail(HttpErrorKind::cancel, cancelMessage(token));
            });
        }
        // A token that is already cancelled runs its listener inside addListener(), so the
        // exchange may be over here, its socket handle dropped; nothing may be written then.
        if (_completer.isCompleted()) return _completer.future();
        if (_timeouts.send > base::Duration::zero()) {
            _sendTimer = base::clock().oneShot(_timeouts.send, [weak, limit = _timeouts.send] {
                if (auto self = weak.lock()) {
                    self->fail(HttpErrorKind::sendTimeout,
                               "The request took longer than " + std::to_string(limit.count()) + " ms to send data.");
                }
            });
        }
        // write() queues the bytes and returns how many it took, or -1; anything but the full size
        // is a failure.
        if (raw->write(request) != request.size()) {
            fail(HttpErrorKind::connectionError, raw->errorString().toStdString());
        } else {
            // The buffers may be empty already, with no further signal to tell of it.
            checkSent();
            onReadable();  // a reply may already be waiting
        }
        return _completer.future();
    }

private:
    // Over TLS, bytesWritten reports what was encrypted, before it reaches the
    // socket's buffer: only encryptedBytesWritten tells what left.
    void onPlainBytesWritten() {
        if (!_socket->isEncrypted()) checkSent();
    }

    void checkSent() {
        if (_sent || _completer.isCompleted()) return;
        // Both buffers count: plain bytes still waiting for encryption and encrypted bytes still
        // waiting for the network.
        if (_socket->bytesToWrite() > 0 || _socket->encryptedBytesToWrite() > 0) return;
        _sent = true;
        _sendTimer.cancel();
        // The receive limits start once the request has left, so a slow upload counts against the
        // send limit alone.
        armReceiveTimer();
        armReceiveDeadline();
    }

    void armReceiveDeadline() {
        if (_timeouts.receive <= base::Duration::zero()) return;
        std::weak_ptr<Exchange> weak = _self;
        // Set once and not renewed by arriving data. With a receive limit of 1000 ms, a peer that
        // sends a little every 900 ms stays within the receive timer, but this deadline still ends
        // the request.
        const base::Duration limit = _timeouts.receive * kReceiveDeadlineFactor;
        _deadlineTimer = base::clock().oneShot(limit, [weak, limit] {
            if (auto self = weak.lock()) {
                self->failAndClose(HttpTransportFailure(HttpErrorKind::receiveTimeout,
                                                        "The request took longer than " + std::to_string(limit.count()) +
                                                            " ms in all to receive its reply."));
            }
        });
    }

    // Fails the request and ends the connection at once: nothing more of this
    // reply is read. The socket's own signals are no longer heard by then.
    template <class Failure>
    void failAndClose(const Failure& failure) {
        // failWith() resets `_socket`, so a handle of its own is needed to abort the connection
        // afterwards.
        const SocketHandle socket = _socket;
        failWith(failure);
        if (socket) socket->abort();
    }

    void armReceiveTimer() {
        if (_timeouts.receive <= base::Duration::zero()) return;
        std::weak_ptr<Exchange> weak = _self;
        // Armed when the request has left and again for each chunk after that, so it bounds the
        // silence between chunks and not the whole reply.
        _receiveTimer = base::clock().oneShot(_timeouts.receive, [weak, limit = _timeouts.receive] {
            if (auto self = weak.lock()) {
                self->fail(HttpErrorKind::receiveTimeout,
                           "The request took longer than " + std::to_string(limit.count()) + " ms to receive data.");
            }
        });
    }

    void onReadable() {
        if (_completer.isCompleted()) return;
        const QByteArray bytes = readAvailable(*_socket);
        // start() and onClosed() call this without knowing whether data waits, so an empty read is
        // normal.
        if (bytes.isEmpty()) return;
        try {
            // Counts raw bytes before they are parsed, so the status line and the header fields
            // use up the limit too.
            _sizeLimit.take(bytes.size());
        } catch (const HttpReplyTooLargeError& tooLarge) {
            failAndClose(tooLarge);
            return;
        }
        // A reply may begin before the request has fully left; until then the send timer alone is
        // running.
        if (_sent) armReceiveTimer();
        try {
            // feed() returns true once the reply is complete, which ends the exchange without
            // waiting for the peer to close.
            if (_parser.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) succeed();
        } catch (const HttpParseError& e) {
            failWith(HttpReplyFormatError(e.what()));
        } catch (const std::exception& e) {
            failAndClose(HttpTransportFailure(HttpErrorKind::unknown, e.what()));
        }
    }

    void onClosed() {
        if (_completer.isCompleted()) return;
        // Bytes may still sit in the buffer when the connection closes. They are read first, and
        // they may complete or fail the exchange, hence the second check.
        onReadable();
        if (_completer.isCompleted()) return;
        try {
            // Tells the parser that the stream has ended: a reply that may end here succeeds, and
            // one cut short throws.
            _parser.finish();
            succeed();
        } catch (const HttpParseError& e) {
            failWith(HttpReplyFormatError(e.what()));
        } catch (const std::exception& e) {
            fail(HttpErrorKind::unknown, e.what());
        }
    }

    void onSocketError(QAbstractSocket::SocketError error) {
        // The peer closing after its reply ends a reply that runs to the end of the stream.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // The `disconnected` signal may follow this error; the exchange is over by then and
            // its links are cut.
            onClosed();
            return;
        }
        fail(HttpErrorKind::connectionError, _socket->errorString().toStdString());
    }

    void succeed() {
        HttpRawReply reply{_parser.statusCode(), _parser.statusMessage(), _parser.headers(), _parser.takeBody()};
        end();
        // Completed after end(), so code woken by the future finds no timer, link or listener of
        // this exchange still active. `_self` goes last, as it may hold the object alive.
        _completer.complete(std::move(reply));
        _self.reset();
    }

    void fail(HttpErrorKind kind, const std::string& message) { failWith(HttpTransportFailure(kind, message)); }

    // Keeps the failure's own type, so that a malformed reply stays recognisable.
    template <class Failure>
    void failWith(const Failure& failure) {
        // Time-outs, cancels and socket errors can compete; the first one sets the result and
        // later ones are dropped here.
        if (_completer.isCompleted()) return;
        end();
        _completer.completeError(failure);
        _self.reset();
    }

    void end() {
        for (auto& link : _links) QObject::disconnect(link);
        _links.clear();
        // During a cancel the token has already moved its listeners out, so this erases nothing.
        // `_cancelId` is still empty when the listener runs inside addListener().
        if (_token && _cancelId) _token->removeListener(*_cancelId);
        _sendTimer.cancel();
        _receiveTimer.cancel();
        _deadlineTimer.cancel();
        // Closes the connection unless another handle remains. The proxy tunnel keeps one, and so
        // goes on to TLS over the same socket.
        _socket.reset();
    }

    SocketHandle _socket;
    HttpTimeouts _timeouts;
    HttpReplySizeLimit _sizeLimit;
    std::optional<HttpCancelToken> _token;
    std::optional<std::uint64_t> _cancelId;
    HttpResponseParser _parser;
    bool _sent = false;
    base::Timer _sendTimer;
    base::Timer _receiveTimer;
    base::Timer _deadlineTimer;
    base::Completer<HttpRawReply> _completer;
    std::vector<QMetaObject::Connection> _links;
    std::shared_ptr<Exchange> _self;
};

}  // namespace

base::Future<HttpRawReply> exchangeHttp(SocketHandle socket, QByteArray request, HttpTimeouts timeouts,
                                        std::int64_t maxReplyBytes, std::optional<HttpCancelToken> cancelToken,
                                        bool bodyless, HttpBodySink bodySink) {
    // Must be made as a shared_ptr, as start() calls shared_from_this(). This handle also keeps
    // the object alive when start() fails at once and empties `_self`.
    auto exchange = std::make_shared<Exchange>(std::move(socket), timeouts, maxReplyBytes, std::move(cancelToken),
                                               bodyless, std::move(bodySink));
    return exchange->start(request);
}

}  // namespace lumvale
