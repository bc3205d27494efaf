// Arbitrary bytes as the device's reply to the speed test, and as the
// connection target the request is built for. Reading a reply must never
// crash; a target must never add a line to the request head or split its
// request line, whatever it holds (blanks, CR, LF).
#include "app/pages/connection/speed_test/speed_test_reply.h"
#include "app/pages/connection/speed_test/speed_test_request.h"
#include "app/utils/io_exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void checkHead(const QByteArray& head) {
    // Six lines and the empty line: exactly seven CR LF, and no other CR or LF.
    if (head.count("\r\n") != 7 || head.count('\r') != 7 || head.count('\n') != 7) std::abort();
    if (!head.endsWith("\r\n\r\n")) std::abort();
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    if (requestLine.count(' ') != 2 || !requestLine.startsWith("POST /") || !requestLine.endsWith(" HTTP/1.1")) {
        std::abort();
    }
    const QByteArray hostLine = head.mid(requestLine.size() + 2, head.indexOf("\r\n", requestLine.size() + 2) -
                                                                     requestLine.size() - 2);
    if (!hostLine.startsWith("Host: ") || hostLine.mid(6).contains(' ')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto ignore = [](const std::string&) {};

    lumvale::_hasCompleteRawResponse(bytes);
    try {
        const auto metrics = lumvale::_parseResponseMetrics("http://10.0.0.1:7890/upload", bytes, ignore);
        if (metrics.serverElapsed && metrics.serverElapsed->count() < 0) std::abort();
        if (metrics.serverMbps && !(*metrics.serverMbps > 0)) std::abort();
    } catch (const lumvale::HttpException&) {
    } catch (const lumvale::FormatException&) {
    }

    if (const auto uri = lumvale::speed_test_request::resolve(std::string(bytes), ignore)) {
        if (uri->port() != lumvale::speed_test_request::kPort) std::abort();
        checkHead(lumvale::speed_test_request::head(*uri, 150000000));
    }
    return 0;
}
