#include "app/network/_dio/base/plain_http_client.h"

#include "app/network/_dio/base/http_exchange.h"
#include "app/network/_dio/base/http_options.h"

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

// Incremental reader of one HTTP/1.x reply. `feed` returns the reply once it is
// complete; `finishAtClose` decides what a closed connection means.
class ReplyReader {
public:
    std::optional<PlainHttpReply> feed(const QByteArray& bytes) {
        _buffer += bytes;
        if (!_headersDone && !readHeaders()) return std::nullopt;
        if (_chunked) return readChunks();
        if (_contentLength && _buffer.size() - _bodyStart >= *_contentLength) {
            return reply(_buffer.mid(_bodyStart, *_contentLength));
        }
        return std::nullopt;
    }

    PlainHttpReply finishAtClose() {
        if (!_headersDone || _chunked || _contentLength) {
            throw HttpError("connection closed before the reply was complete");
        }
        return reply(_buffer.mid(_bodyStart));
    }

private:
    bool readHeaders() {
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = _buffer.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        _status = statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.") ? statusLine[1].toInt(&ok) : 0;
        if (!ok || _status < 100 || _status > 999) throw HttpError("malformed status line");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) throw HttpError("malformed header line");
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "transfer-encoding" && value.toLower().contains("chunked")) _chunked = true;
            if (name == "content-length") {
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0) throw HttpError("malformed Content-Length");
                _contentLength = length;
            }
        }
        _headersDone = true;
        _bodyStart = end + 4;
        _chunkStart = _bodyStart;
        return true;
    }

    // Goes on from the first chunk not yet read, so that each byte is read once
    // however many pieces the reply arrives in.
    std::optional<PlainHttpReply> readChunks() {
        while (true) {
            const qsizetype lineEnd = _buffer.indexOf("\r\n", _chunkStart);
            if (lineEnd < 0) return std::nullopt;
            bool ok = false;
            const qlonglong size =
                _buffer.mid(_chunkStart, lineEnd - _chunkStart).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) throw HttpError("malformed chunk size");
            const qsizetype dataStart = lineEnd + 2;
            if (size == 0) return reply(_chunkedBody);  // trailers are not needed
            if (_buffer.size() - dataStart < size + 2) return std::nullopt;
            _chunkedBody += _buffer.mid(dataStart, size);
            _chunkStart = dataStart + size + 2;
        }
    }

    PlainHttpReply reply(const QByteArray& body) const { return PlainHttpReply{_status, body.toStdString()}; }

    QByteArray _buffer;
    bool _headersDone = false;
    bool _chunked = false;
    std::optional<qlonglong> _contentLength;
    qsizetype _bodyStart = 0;
    qsizetype _chunkStart = 0;
    QByteArray _chunkedBody;
    int _status = 0;
};

class SocketHttpClient final : public PlainHttpClient {
public:
    ~SocketHttpClient() override { close(); }

    base::Future<PlainHttpReply> get(const std::string& url) override {
        if (_socket) throw std::logic_error("one request per client");
        const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
        if (!target.isValid() || target.scheme() != QLatin1String("http") || target.host().isEmpty()) {
            return base::Future<PlainHttpReply>::error(
                std::make_exception_ptr(HttpError("only http URLs with a host are supported")));
        }
        _socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = _socket.get();
        const QByteArray request = "GET " + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                                   " HTTP/1.1\r\nHost: " + target.authority(QUrl::FullyEncoded).toUtf8() +
                                   "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            attempt([&] { return _reader.feed(received(*socket)); });
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                attempt([&] {
                    auto reply = _reader.feed(received(*socket));
                    return reply ? reply : std::optional(_reader.finishAtClose());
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
        QObject::disconnect(_socket.get(), nullptr, nullptr, nullptr);
        fail(HttpError("client closed"));
    }

private:
    // What the socket holds, counted against the reply's limit before it is kept.
    QByteArray received(QTcpSocket& socket) {
        QByteArray bytes = socket.readAll();
        _sizeLimit.take(bytes.size());
        return bytes;
    }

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
        } catch (const HttpReplyTooLargeError& error) {
            fail(error);
        }
    }

    template <class Failure>
    void fail(const Failure& error) {
        if (!_completer.isCompleted()) _completer.completeError(error);
        if (_socket) _socket->abort();
    }

    std::unique_ptr<QTcpSocket> _socket;
    base::Completer<PlainHttpReply> _completer;
    ReplyReader _reader;
    HttpReplySizeLimit _sizeLimit{kDefaultMaxReplyBytes};
};

}  // namespace

std::unique_ptr<PlainHttpClient> makeSocketHttpClient() { return std::make_unique<SocketHttpClient>(); }

}  // namespace lumvale
