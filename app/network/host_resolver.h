#pragma once
// Name resolution of all address families, behind an interface so that callers can be
// tested without real DNS. The owner builds the system resolver and hands it to those
// that resolve.
#include "base/async/future.h"

#include <QHostInfo>
#include <QObject>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

// The name could not be resolved.
class HostLookupException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HostResolver {
public:
    virtual ~HostResolver() = default;

    // The addresses of `host` as texts, in the resolver's order. Fails with
    // HostLookupException when the name does not resolve.
    virtual base::Future<std::vector<std::string>> lookup(std::string host) = 0;
};

// The operating system's resolver (QHostInfo), answering on the calling thread's loop.
// An IP address answers itself at once, with no lookup of any kind: its text in the
// canonical form (an IPv6 zone kept as given, brackets dropped).
// An answer that arrives after the resolver is gone still completes its future; a
// lookup whose thread ends first is called off and never completes.
class SystemHostResolver final : public HostResolver {
public:
    base::Future<std::vector<std::string>> lookup(std::string host) override;
};

// One lookup's answer: it completes the lookup's future and goes with its thread.
// Qt calls it by the slot's name, which leaves no callable of Qt's own behind when
// the lookup is called off.
//
// Thread rule: lives on, and is called on, the thread that asked. It does not
// complete the future when that thread ends first.
class HostLookupAnswer final : public QObject {
    Q_OBJECT
public:
    explicit HostLookupAnswer(base::Completer<std::vector<std::string>> completer);

public slots:
    void take(const QHostInfo& info);

private:
    base::Completer<std::vector<std::string>> _completer;
};

}  // namespace lumvale
