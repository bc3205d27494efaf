/*
 * Runs three independent TLS servers, one per address service, and scripts each by its index. A
 * scripting call builds a reply and hands it to the server of that index, under the path pathOf
 * gives. Received requests are kept by the servers alone, so the calls that report them read the
 * servers' lists. Calls that take an index reach their server through endpoint(), which checks the
 * range.
 */
#include "standins/public_address/public_address_standin.h"

#include <stdexcept>

namespace lumvale::standins {

PublicAddressStandin::PublicAddressStandin(const TestCertificateAuthority& authority, std::string address,
                                           const QString& hostName, const QHostAddress& listenAddress)
    : _address(std::move(address)), _hostName(hostName.toStdString()) {
    for (int i = 0; i < kEndpoints; ++i) {
        _endpoints[i] = std::make_unique<UpdateServerStandin>(authority, QStringList{hostName});
        // The port the server reports is kept here, because hosts() builds the client's host list
        // from it.
        _ports[i] = _endpoints[i]->listen(listenAddress);
        answerText(i, _address);
    }
}

std::array<std::string, PublicAddressStandin::kEndpoints> PublicAddressStandin::hosts() const {
    std::array<std::string, kEndpoints> hosts;
    // With host name "localhost" and ports 5001, 5002 and 5003 this gives "localhost:5001",
    // "localhost:5002" and "localhost:5003".
    for (int i = 0; i < kEndpoints; ++i) hosts[i] = _hostName + ":" + std::to_string(_ports[i]);
    return hosts;
}

std::string PublicAddressStandin::pathOf(int endpoint) { return endpoint == 2 ? "/ip" : "/"; }

UpdateServerStandin& PublicAddressStandin::endpoint(int index) const {
    // Checked before the array is indexed: -1 and 3 throw, 0 to 2 pass.
    if (index < 0 || index >= kEndpoints) throw std::out_of_range("no public-address endpoint " + std::to_string(index));
    return *_endpoints[index];
}

void PublicAddressStandin::answer(int index, UpdateServerReply reply) { endpoint(index).serve(pathOf(index), std::move(reply)); }

void PublicAddressStandin::answerText(int index, const std::string& body) {
    UpdateServerReply reply;
    reply.contentType = "text/plain";
    reply.body = QByteArray::fromStdString(body);
    answer(index, std::move(reply));
}

void PublicAddressStandin::hold(int index, qint64 bytes) {
    UpdateServerReply reply;
    reply.contentType = "text/plain";
    // The held body is the address given at construction, so holding an endpoint also replaces a
    // body or status scripted for it earlier.
    reply.body = QByteArray::fromStdString(_address);
    reply.holdAfter = bytes;
    answer(index, std::move(reply));
}

void PublicAddressStandin::release(int index) { endpoint(index).release(); }

void PublicAddressStandin::silence(int index) { endpoint(index).pauseAccepting(); }

void PublicAddressStandin::refuse(int index) { endpoint(index).close(); }

std::vector<std::string> PublicAddressStandin::requestsOf(int index) const {
    std::vector<std::string> paths;
    for (const UpdateServerRequest& request : endpoint(index).requests()) paths.push_back(request.path);
    return paths;
}

int PublicAddressStandin::requestCount() const {
    int count = 0;
    for (const auto& server : _endpoints) count += static_cast<int>(server->requests().size());
    return count;
}

}  // namespace lumvale::standins
