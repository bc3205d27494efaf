// A program holding a running engine-stream server, as the application holds
// it, for the interrupt-stop test: prints "port=N", then one line per engine
// message type received, and after the server's own stop on Ctrl+C
// "stopped listening=0|1" (whether the port still takes connections) before
// the process ends as Ctrl+C ends it.
#include "app/awg/p2p/grpc/chat_message.h"
#include "app/awg/p2p/grpc/interrupt_signal.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/grpc/posix/posix_interrupt_signal.h"
#include "base/async/clock.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool acceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Reports, after the server's interrupt work, whether its port still listens.
class ReportingInterrupt final : public lumvale::InterruptSignal {
public:
    explicit ReportingInterrupt(lumvale::InterruptSignal& inner) : _inner(inner) {}
    int port = 0;

    base::StreamSubscription listen(Listener listener) override {
        return _inner.listen([this, listener] {
            base::Future<void> work = listener();
            work.onComplete([this](const base::Future<void>&) {
                std::printf("stopped listening=%d\n", acceptsConnections(port) ? 1 : 0);
                std::fflush(stdout);
            });
            return work;
        });
    }

private:
    lumvale::InterruptSignal& _inner;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    lumvale::LinuxStreamOwnerLookup owners;
    lumvale::PosixInterruptSignal interrupt;
    ReportingInterrupt reporting(interrupt);
    lumvale::LocalGrpcServer server(
        base::Clock::system(), [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }, owners,
        reporting);
    const base::Future<int> started = server.startGrpcServer([](const lumvale::ChatMessage& message) {
        std::printf("received %s\n", message.type.c_str());
        std::fflush(stdout);
    });
    started.onComplete([&reporting](const base::Future<int>& done) {
        if (done.hasError()) {
            std::fprintf(stderr, "start failed\n");
            QCoreApplication::exit(1);
            return;
        }
        reporting.port = done.result();
        std::printf("port=%d\n", reporting.port);
        std::fflush(stdout);
    });
    return application.exec();
}
