#pragma once
// One "/log" request to a gateway device's port 7890, from the calling
// thread's network namespace (a socket keeps the namespace it is made in).
// Blocking, with a 10 s limit on each read and write: the device's services
// answer from a thread of their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace test {

struct Exchange {
    int connectErrno = 0;
    std::size_t sent = 0;  // the request's bytes handed to the connection
    std::string answer;
};

// The answer is read to the end of its header.
inline Exchange requestLog(const char* address) {
    Exchange exchange;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(7890);
    inet_pton(AF_INET, address, &target.sin_addr);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        exchange.connectErrno = errno;
        close(fd);
        return exchange;
    }
    const std::string request = "GET /log HTTP/1.1\r\nHost: device\r\n\r\n";
    const ssize_t written = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    exchange.sent = written > 0 ? static_cast<std::size_t>(written) : 0;
    char buffer[4096];
    ssize_t n = 0;
    while (exchange.answer.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        exchange.answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return exchange;
}

}  // namespace test
