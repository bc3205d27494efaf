#pragma once
// A host resolver for the DNS-leak tests that answers by name: addresses (the
// marker address unless told otherwise), a name-resolution failure, silence, an
// answer held until the test releases it, or another failure; it notes every name
// asked.
#include "app/network/host_resolver.h"
#include "app/utils/io_exceptions.h"
#include "app/pages/connection/dns_leak_test/dns_leak_test_service.h"
#include "base/async/future.h"

#include <map>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

class ScriptedResolver final : public HostResolver {
public:
    struct Answer {
        std::vector<std::string> addresses;
        enum { addresses_, unresolved, silent, held, broken } kind = addresses_;
    };
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        names.push_back(host);
        const auto found = answers.find(host);
        const Answer answer = found == answers.end() ? Answer{{DnsLeakTestService::kMarkerAddress}} : found->second;
        switch (answer.kind) {
        case Answer::unresolved:
            return base::Future<std::vector<std::string>>::error(std::make_exception_ptr(HostLookupException("NXDOMAIN")));
        case Answer::silent:
            return _never.future();
        case Answer::held:
            _held.emplace_back();
            _held.back().second = answer.addresses;
            return _held.back().first.future();
        case Answer::broken:
            return base::Future<std::vector<std::string>>::error(std::make_exception_ptr(std::logic_error("broken")));
        default:
            return base::Future<std::vector<std::string>>::value(answer.addresses);
        }
    }
    // Answers every held lookup with its addresses.
    void releaseHeld() {
        auto held = std::move(_held);
        _held.clear();
        for (auto& [completer, addresses] : held) completer.complete(addresses);
    }
    bool holds() const { return !_held.empty(); }

    std::map<std::string, Answer> answers;
    std::vector<std::string> names;

private:
    base::Completer<std::vector<std::string>> _never;
    std::vector<std::pair<base::Completer<std::vector<std::string>>, std::vector<std::string>>> _held;
};

}  // namespace lumvale
