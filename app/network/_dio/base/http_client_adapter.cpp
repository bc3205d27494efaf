/*
 * Takes finished options to a reply: picks the proxy, writes the request bytes, opens a socket
 * within the connect limit and hands it to the exchange. An https request through a proxy gains a
 * CONNECT stage and a TLS stage, wrapped as one ConnectionTask, so waiting and cancelling work as
 * they do for a direct connection. Each stage fails with its own exception type, and fetch() turns
 * them into HttpError at its end.
 */
#include "app/network/_dio/base/http_client_adapter.h"

#include "app/network/_dio/base/http_exchange.h"
#include "app/network/_dio/base/http_request_writer.h"
#include "base/async/clock.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace lumvale {

std::optional<ProxyTarget> parseProxyDirective(const std::string& directive) {
    // "PROXY a:8080; DIRECT" is read as "PROXY a:8080". An empty directive matches neither form
    // and ends in the throw below.
    const QString first = QString::fromStdString(directive).split(';').first().trimmed();
    if (first.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0) return std::nullopt;
    const QStringList words = first.split(' ', Qt::SkipEmptyParts);
    if (words.size() == 2 && words[0].compare(QLatin1String("PROXY"), Qt::CaseInsensitive) == 0) {
        const QUrl address(QStringLiteral("//") + words[1]);
        bool ok = false;
        // The text after the last colon must be a number: "[::1]:8080" gives 8080, while "myhost"
        // without a port yields "myhost" and is refused.
        const uint port = words[1].section(':', -1).toUInt(&ok);
        // The range is checked before the cast, which would turn 65536 into 0.
        if (address.isValid() && !address.host().isEmpty() && ok && port > 0 && port <= 65535) {
            return ProxyTarget{address.host(), static_cast<quint16>(port)};
        }
    }
    throw std::invalid_argument("Invalid proxy directive: " + directive);
}

namespace {

HttpErrorKind kindOfConnectFailure(const ConnectFailure& failure) {
    return failure.isTls() ? HttpErrorKind::badCertificate : HttpErrorKind::connectionError;
}

// CONNECT through a proxy, then TLS to the URI's host over the tunnel. Each stage
// can be cancelled while it runs.
// A proxy's answer to CONNECT is a status line and a few header fields.
constexpr std::int64_t kMaxProxyReplyBytes = 64 * 1024;

ConnectionTask tunnelThroughProxy(ConnectionTask toProxy, QUrl uri) {
    struct Stages {
        std::function<void()> cancelCurrent;
        bool cancelled = false;
    };
    // Shared by the coroutine and the returned cancel function: `cancelCurrent` is replaced as
    // each stage starts, so a cancel reaches the stage under way.
    auto stages = std::make_shared<Stages>();
    stages->cancelCurrent = toProxy.cancel;

    // Captures nothing on purpose: parameters are copied into the coroutine's frame, while
    // captures would live in `run`, which is gone once this function returns.
    auto run = [](std::shared_ptr<Stages> stages, base::Future<SocketHandle> tcp, QUrl uri) -> base::Future<SocketHandle> {
        SocketHandle socket = co_await tcp;
        // A cancel may arrive after TCP is up but before the coroutine resumes, when stopping the
        // TCP stage no longer has an effect; the flag catches it.
        if (stages->cancelled) throw ConnectFailure("Connection cancelled", false);
        HttpCancelToken tunnelToken;
        stages->cancelCurrent = [tunnelToken]() mutable { tunnelToken.cancel(); };
        QByteArray target = uri.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 host comes without brackets and needs them before the port: "::1" and 443 give
        // "[::1]:443".
        if (target.contains(':')) target = '[' + target + ']';
        target += ':' + QByteArray::number(portOf(uri));
        const QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
        HttpRawReply reply;
        try {
            // The socket is passed as a copy, because the exchange drops its handle when it ends
            // and the last handle to go aborts the connection. `true` marks the reply as bodyless,
            // as fetch() does for HEAD. The connect limit set in connectWithin() covers this stage
            // too.
            const base::Future<HttpRawReply> tunnelReply = exchangeHttp(socket, request, {}, kMaxProxyReplyBytes, tunnelToken, true);
            reply = co_await tunnelReply;
        } catch (const HttpTransportFailure& failure) {
            // Turned into a ConnectFailure so that fetch() reports connectionError and not the
            // kind of the tunnel's own exchange.
            throw ConnectFailure(std::string("Proxy tunnel failed: ") + failure.what(), false);
        }
        if (reply.statusCode < 200 || reply.statusCode > 299) {
            throw ConnectFailure("Proxy refused the tunnel with status " + std::to_string(reply.statusCode), false);
        }
        // The tunnel's exchange is over and no longer listens to its token, so a cancel since then
        // shows only in the flag.
        if (stages->cancelled) throw ConnectFailure("Connection cancelled", false);
        ConnectionTask tls = startTls(socket, uri.host());
        stages->cancelCurrent = tls.cancel;
        co_return co_await tls.socket;
    };
    return ConnectionTask{run(stages, toProxy.socket, std::move(uri)), [stages] {
                              stages->cancelled = true;
                              if (stages->cancelCurrent) stages->cancelCurrent();
                          }};
}

// The socket of `task`, unless the connect time-out or the cancel token ends the
// wait first; then the task is cancelled and its late socket dropped.
base::Future<SocketHandle> connectWithin(ConnectionTask task, base::Duration limit,
                                         std::optional<HttpCancelToken> token) {
    struct Wait {
        base::Completer<SocketHandle> result;
        base::Timer timer;
        std::optional<std::uint64_t> cancelId;
        std::optional<HttpCancelToken> token;
        std::function<void()> cancelTask;

        // The one place that completes `result`. The first caller wins, and the timer and the
        // token's listener are removed before the waiting code learns of it.
        void end(const std::function<void(base::Completer<SocketHandle>&)>& complete) {
            if (result.isCompleted()) return;
            timer.cancel();
            if (token && cancelId) token->removeListener(*cancelId);
            complete(result);
        }
        void abandon(HttpErrorKind kind, const std::string& message) {
            if (result.isCompleted()) return;
            cancelTask();
            end([&](auto& r) { r.completeError(HttpTransportFailure(kind, message)); });
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->token = token;
    wait->cancelTask = task.cancel;
    // A limit of zero or less sets no timer, and the wait is then bounded by the task and the
    // token alone.
    if (limit > base::Duration::zero()) {
        // Weak, since the timer is a member of Wait: a strong reference would make Wait own itself
        // through its own timer.
        wait->timer = base::clock().oneShot(limit, [weak = std::weak_ptr(wait), limit] {
            if (auto w = weak.lock()) {
                w->abandon(HttpErrorKind::connectionTimeout,
                           "The request connection took longer than " + std::to_string(limit.count()) +
                               " ms and it was aborted.");
            }
        });
    }
    if (token) {
        // The listener runs inside addListener() when the token is already cancelled; `result` is
        // then complete, and the end() call below changes nothing.
        wait->cancelId = token->addListener([weak = std::weak_ptr(wait), t = *token] {
            if (auto w = weak.lock()) w->abandon(HttpErrorKind::cancel, cancelMessage(t));
        });
    }
    // This callback holds the strong reference that keeps Wait alive while the task runs. A socket
    // that arrives after a time-out finds `result` completed and is not handed on.
    task.socket.onComplete([wait](const base::Future<SocketHandle>& done) {
        wait->end([&](auto& r) { base::completeFrom(r, done); });
    });
    return wait->result.future();
}

HttpResponse toResponse(HttpRawReply reply, HttpRequestOptions options) {
    HttpResponse response;
    response.statusCode = reply.statusCode;
    response.statusMessage = std::move(reply.statusMessage);
    response.headers = std::move(reply.headers);
    response.body = std::move(reply.body);
    response.requestOptions = std::move(options);
    return response;
}

}  // namespace

base::Future<HttpResponse> HttpClientAdapter::fetch(HttpRequestOptions options) const {
    // Copies: the adapter may be dropped while the request runs.
    const ConnectionFactory factory = connectionFactory;
    const ProxyRule rule = findProxy;
    // Refers to `options` and reads the exception in flight, so it belongs inside the catch blocks
    // below.
    const auto transportError = [&options](HttpErrorKind kind, const std::exception& e) {
        return HttpError(kind, options, e.what(), std::current_exception());
    };
    try {
        // Checked before anything else, so a cancelled request opens no connection.
        if (options.cancelToken && options.cancelToken->isCancelled()) {
            throw HttpTransportFailure(HttpErrorKind::cancel, cancelMessage(*options.cancelToken));
        }
        const QUrl uri = options.uri();
        const bool https = uri.scheme() == QLatin1String("https");
        if (!uri.isValid() || uri.host().isEmpty() || (!https && uri.scheme() != QLatin1String("http"))) {
            // RemoveUserInfo keeps a user name and password in the URI out of the error text.
            throw HttpRequestEncodeError("Invalid request URI: " + uri.toString(QUrl::RemoveUserInfo).toStdString());
        }
        const std::optional<ProxyTarget> proxy = rule ? parseProxyDirective(rule(uri)) : std::nullopt;
        // Written before the factory is called, so a request that cannot be encoded fails without
        // a connection. The last argument is true for plain http through a proxy; https travels
        // inside the tunnel and is written as for a direct connection.
        const QByteArray request = writeHttpRequest(options, uri, proxy && !https);
        ConnectionTask task = factory(uri, proxy);
        if (proxy && https) task = tunnelThroughProxy(std::move(task), uri);
        const base::Future<SocketHandle> connected =
            connectWithin(std::move(task), options.timeouts.connect, options.cancelToken);
        SocketHandle socket = co_await connected;
        const base::Future<HttpRawReply> exchanged =
            exchangeHttp(std::move(socket), request, options.timeouts, options.maxReplyBytes, options.cancelToken,
                         options.method == "HEAD", options.bodySink);
        HttpRawReply reply = co_await exchanged;
        co_return toResponse(std::move(reply), std::move(options));
    } catch (const HttpTransportFailure& e) {
        throw transportError(e.kind(), e);
    } catch (const ConnectFailure& e) {
        throw transportError(kindOfConnectFailure(e), e);
    } catch (const std::exception& e) {
        // Takes what the handlers above do not, such as the std::invalid_argument of a bad proxy
        // directive.
        throw transportError(HttpErrorKind::unknown, e);
    }
}

}  // namespace lumvale
