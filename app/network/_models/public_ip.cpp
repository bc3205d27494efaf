/*
 * Asks an outside HTTP service for this host's public address, in a coroutine that turns
 * exceptions into a logged error and no address. A client from the service's factory fetches the
 * URL with format=json under a time limit, and publicIpFromReply reads the reply.
 */
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/public_ip_reply.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <QUrl>
#include <QUrlQuery>

namespace lumvale {

namespace {

constexpr base::Duration kPublicIpLimit{4000};

std::string withJsonFormat(const std::string& url) {
    QUrl target(QString::fromStdString(url));
    QUrlQuery query(target);
    // addQueryItem appends, so old values go first: "?format=text&a=1" becomes "?a=1&format=json"
    // and not a query with two formats.
    query.removeAllQueryItems(QStringLiteral("format"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    target.setQuery(query);
    return target.toString(QUrl::FullyEncoded).toStdString();
}

// Closes the client however the lookup ends.
struct ClosingClient {
    std::unique_ptr<PlainHttpClient> client;
    ~ClosingClient() {
        if (client) client->close();
    }
};

}  // namespace

base::Future<std::optional<std::string>> NetworkConnectInfoM::publicIp(PublicIpService service) const {
    try {
        // Declared inside the try, so unwinding closes the client before the handler logs, after a
        // timeout as well.
        const ClosingClient lookup{service.newClient()};
        const PlainHttpReply reply =
            co_await base::timeout(lookup.client->get(withJsonFormat(service.url)), kPublicIpLimit);
        co_return publicIpFromReply(reply);
    } catch (const std::exception& error) {
        Logan::error(std::string("NetworkConnectInfoM: get public IP failed: ") + error.what(), "Network",
                     /*isWrite=*/true);
    }
    co_return std::nullopt;
}

}  // namespace lumvale
