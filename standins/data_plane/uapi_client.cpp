/*
 * Speaks a text protocol over a Unix stream socket, one connection per call. Setting and getting
 * share one exchange, which writes the whole request, reads up to the blank line and closes the
 * connection; the callers then pick numbers out of the text.
 */
#include "standins/data_plane/uapi_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace lumvale::standin {
namespace {

int connectTo(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit too, hence >=: where sun_path has 108 bytes, as on Linux,
    // 107 characters is the longest path taken.
    if (socketPath.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        // Returned, not thrown, so that uapiListening can answer false where exchangeOnSocket
        // makes an error of it.
        return -1;
    }
    return fd;
}

// Sends `request` and reads the answer up to its blank line.
std::string exchangeOnSocket(const std::string& socketPath, const std::string& request) {
    const int fd = connectTo(socketPath);
    if (fd < 0) throw std::runtime_error("cannot reach " + socketPath);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // One send may take only part of the request. MSG_NOSIGNAL makes a closed peer an error
        // here instead of a SIGPIPE, which by default ends the process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("cannot write to " + socketPath);
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    while (answer.find("\n\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    const auto end = answer.find("\n\n");
    if (end == std::string::npos) throw std::runtime_error("unfinished answer from " + socketPath);
    // Keeps the first of the two newlines: "errno=0\n\n" comes back as "errno=0\n".
    return answer.substr(0, end + 1);
}

}  // namespace

int uapiSet(const std::string& socketPath, std::string_view setText) {
    std::string request = "set=1\n" + std::string(setText);
    // With the newline added below, the request ends in exactly the blank line that closes it:
    // "a=b" is sent as "set=1\na=b\n\n".
    if (!request.ends_with('\n')) request += '\n';
    const std::string answer = exchangeOnSocket(socketPath, request + "\n");
    const auto at = answer.rfind("errno=");
    int value = 0;
    if (at == std::string::npos) throw std::runtime_error("answer without errno: " + answer);
    const char* first = answer.data() + at + 6;
    const auto [end, error] = std::from_chars(first, answer.data() + answer.size(), value);
    if (error != std::errc()) throw std::runtime_error("unreadable errno: " + answer);
    return value;
}

std::string uapiGet(const std::string& socketPath) { return exchangeOnSocket(socketPath, "get=1\n\n"); }

std::int64_t uapiNumber(const std::string& getText, const std::string& key) {
    const auto at = getText.find(key + "=");
    std::int64_t value = 0;
    if (at != std::string::npos) {
        // Text that is not a number leaves the value at 0, as from_chars does not write on
        // failure.
        std::from_chars(getText.data() + at + key.size() + 1, getText.data() + getText.size(), value);
    }
    return value;
}

bool uapiListening(const std::string& socketPath) {
    const int fd = connectTo(socketPath);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace lumvale::standin
