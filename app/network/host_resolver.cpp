#include "app/network/host_resolver.h"

#include "app/utils/ip_address.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>

#include <optional>
#include <string_view>

namespace lumvale {
namespace {

// The address `host` is, when it is an IP literal in a form the callers pass:
// plain, bracketed as in a URL ("[2001:db8::1]"), an IPv6 address with its zone
// ("fe80::1%eth0"), or both. The address in its canonical text, the zone as given.
std::optional<std::string> literalAddress(std::string_view host) {
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    const std::size_t zone = host.find('%');
    const std::optional<IpAddress> address = IpAddress::parse(host.substr(0, zone));
    if (!address) return std::nullopt;
    // Brackets and zones belong to IPv6 alone; a zone is never empty.
    if ((bracketed || zone != std::string_view::npos) && address->isIpv4()) return std::nullopt;
    if (zone == std::string_view::npos) return address->toString();
    if (zone + 1 == host.size()) return std::nullopt;
    return address->toString() + std::string(host.substr(zone));
}

}  // namespace

base::Future<std::vector<std::string>> SystemHostResolver::lookup(std::string host) {
    // The system would look up an address's name: a query to the DNS server that
    // waits as long as the server does and tells it which address is about to be used.
    if (std::optional<std::string> address = literalAddress(host)) {
        return base::Future<std::vector<std::string>>::value({std::move(*address)});
    }
    base::Completer<std::vector<std::string>> completer;
    auto* answer = new HostLookupAnswer(completer);
    const int lookup = QHostInfo::lookupHost(QString::fromStdString(host), answer, SLOT(take(QHostInfo)));
    // A worker thread may end before the answer came. Qt posts the answer to an
    // object of its own on this thread, which a thread that has ended never takes
    // and never frees: the lookup is called off, an answer already posted is
    // taken while the thread still can, and the answer's object goes with the thread.
    QObject::connect(
        QThread::currentThread(), &QThread::finished, answer,
        [lookup, answer] {
            QHostInfo::abortHostLookup(lookup);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            delete answer;
        },
        Qt::DirectConnection);
    return completer.future();
}

HostLookupAnswer::HostLookupAnswer(base::Completer<std::vector<std::string>> completer)
    : _completer(std::move(completer)) {}

void HostLookupAnswer::take(const QHostInfo& info) {
    deleteLater();
    if (info.error() != QHostInfo::NoError) {
        _completer.completeError(HostLookupException(info.errorString().toStdString()));
        return;
    }
    std::vector<std::string> addresses;
    for (const QHostAddress& address : info.addresses()) addresses.push_back(address.toString().toStdString());
    _completer.complete(std::move(addresses));
}

}  // namespace lumvale
