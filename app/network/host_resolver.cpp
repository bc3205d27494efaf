#include "app/network/host_resolver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>

namespace lumvale {

base::Future<std::vector<std::string>> SystemHostResolver::lookup(std::string host) {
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
