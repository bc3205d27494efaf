#include "app/network/host_resolver.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>

namespace lumvale {

base::Future<std::vector<std::string>> SystemHostResolver::lookup(std::string host) {
    base::Completer<std::vector<std::string>> completer;
    // The context object keeps the answer on this thread and goes with it.
    auto* context = new QObject;
    QHostInfo::lookupHost(QString::fromStdString(host), context, [completer, context](const QHostInfo& info) mutable {
        context->deleteLater();
        if (info.error() != QHostInfo::NoError) {
            completer.completeError(HostLookupException(info.errorString().toStdString()));
            return;
        }
        std::vector<std::string> addresses;
        for (const QHostAddress& address : info.addresses()) addresses.push_back(address.toString().toStdString());
        completer.complete(std::move(addresses));
    });
    return completer.future();
}

}  // namespace lumvale
