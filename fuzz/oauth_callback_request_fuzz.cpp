// Arbitrary bytes as what a browser (or anything else on this machine) sends to the
// sign-in callback listener, fed in arbitrary pieces: the request reader must
// neither crash nor hang, must refuse a head longer than its limit, and a request it
// reads must have a well-formed request line with a target that starts with "/".
#include "app/pages/login/third_party/oauth_callback_request.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const QByteArray wire(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    OAuthCallbackRequestReader reader;
    for (qsizetype at = 0; at < wire.size() && reader.status() == OAuthCallbackRequestReader::Status::incomplete;
         at += static_cast<qsizetype>(piece)) {
        reader.feed(wire.mid(at, static_cast<qsizetype>(piece)));
    }
    if (reader.status() != OAuthCallbackRequestReader::Status::complete) return 0;
    const OAuthCallbackRequest& request = *reader.request();
    if (request.method.empty() || request.target.empty() || request.target.front() != '/') std::abort();
    if (wire.indexOf("\r\n\r\n") + 4 > static_cast<qsizetype>(OAuthCallbackRequestReader::kMaxHeadBytes)) std::abort();
    return 0;
}
