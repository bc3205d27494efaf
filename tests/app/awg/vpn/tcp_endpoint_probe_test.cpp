#include "app/awg/vpn/tcp_endpoint_probe.h"

#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace test {
namespace {

// Set in the copy of this program that runs inside a private network namespace.
constexpr char kNamespaceVariable[] = "LUMVALE_PROBE_NAMESPACE";
constexpr char kAddresses[][16] = {"203.0.113.10", "203.0.113.11", "203.0.113.12"};

TEST(TcpEndpointProbe, WithoutAnIpv4AddressAnswersFalseAtOnce) {
    base::FakeClock clock;
    const auto answer = probeTcpEndpoints({"2001:db8::1", "not-an-address", ""}, clock);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_FALSE(answer.result());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The probe's cases need addresses of their own on a loopback device.
TEST(TcpEndpointProbe, RunsItsCasesInAPrivateNetworkNamespace) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        GTEST_SKIP() << "unshare or ip is not installed";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kNamespaceVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(unshare, {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=TcpEndpointProbeNamespace.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    if (errors.contains(QStringLiteral("unshare failed"))) GTEST_SKIP() << "no private network namespace here";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << errors.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 3 tests."))) << output.toStdString();
}

// A listener on port 443 whose accept queue is full: connection attempts to
// it get no answer until the test takes the queued connection.
class HeldListener {
public:
    explicit HeldListener(const char* address) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(443);
        inet_pton(AF_INET, address, &at.sin_addr);
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        _ok = ::bind(_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(_listener, 0) == 0;
        // The one queued connection fills the queue of a zero backlog.
        _filler = ::socket(AF_INET, SOCK_STREAM, 0);
        _ok = _ok && ::connect(_filler, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~HeldListener() {
        for (int fd : {_accepted, _filler, _listener}) {
            if (fd >= 0) ::close(fd);
        }
    }
    bool ok() const { return _ok; }
    // Frees the queue: the next attempt is accepted.
    void release() { _accepted = ::accept(_listener, nullptr, nullptr); }

private:
    int _listener = -1;
    int _filler = -1;
    int _accepted = -1;
    bool _ok = false;
};

// The sockets this process holds open.
int openSockets() {
    int sockets = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + name).contains(QStringLiteral("socket:["))) ++sockets;
    }
    return sockets;
}

class TcpEndpointProbeNamespace : public VpnRuntimeHarness {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty(kNamespaceVariable)) GTEST_SKIP() << "runs inside a private network namespace";
        ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}), 0);
        for (const char* address : kAddresses) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), {"addr", "replace", QString(address) + "/32", "dev", "lo"}), 0);
        }
        for (const char* address : kAddresses) {
            listeners.push_back(std::make_unique<HeldListener>(address));
            ASSERT_TRUE(listeners.back()->ok()) << address;
        }
    }

    std::vector<std::string> addresses() const { return {kAddresses[0], kAddresses[1], kAddresses[2]}; }

    std::vector<std::unique_ptr<HeldListener>> listeners;
};

TEST_F(TcpEndpointProbeNamespace, TheFirstAddressToAcceptWinsAndTheOtherAttemptsAreAborted) {
    // A first probe (refused at once) lets Qt set up what it keeps for every socket.
    auto warmUp = probeTcpEndpoints({"127.0.0.1"}, clock);
    ASSERT_TRUE(runUntilComplete(warmUp));
    ASSERT_FALSE(warmUp.result());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int before = openSockets();
    auto answer = probeTcpEndpoints(addresses(), clock);
    listeners[2]->release();  // only the third address answers, on its next try
    ASSERT_TRUE(runUntilComplete(answer));
    EXPECT_TRUE(answer.result());
    EXPECT_EQ(clock.pendingTimers(), 0u);  // the 5 s limit is gone
    // Every socket of the probe is closed, the pending ones included; the
    // only new socket is the connection the listener took from its queue.
    EXPECT_TRUE(runUntil([&] { return openSockets() == before + 1; }));
}

TEST_F(TcpEndpointProbeNamespace, NoAnswerWithin5SecondsFailsTheHealthCheckDumpsAndStops) {
    for (const char* address : kAddresses) targets.push_back(controlPlaneTarget(address));
    probeAnswer = [this] { return probeTcpEndpoints(probed.back(), clock); };
    auto started = start(cloudConfig());
    ASSERT_TRUE(runUntil([&] { return probed.size() == 1 && clock.pendingTimers() > 0; }));
    clock.advance(kTcpProbeLimit - base::Duration(1));
    EXPECT_FALSE(started.isCompleted());
    EXPECT_TRUE(dumped.empty());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(runUntilComplete(started));
    EXPECT_TRUE(started.hasError());
    EXPECT_TRUE(loggedPrefix("Windows bypass TCP health ready=false durationMs=5000 candidates=3"));
    EXPECT_EQ(dumped, (std::vector<std::vector<std::string>>{addresses()}));
    ASSERT_EQ(plugin.argumentsOf("stop").size(), 1u);
    EXPECT_EQ(*plugin.argumentsOf("stop")[0].find("operationId"), engine::EncodableValue("vpn-start-1"));
    try {
        started.result();
    } catch (const TunnelStateError& error) {
        EXPECT_EQ(error.message(), "Windows VPN health check failed; stopped VPN to recover network.");
    }
}

TEST_F(TcpEndpointProbeNamespace, AnAddressThatAcceptsMakesTheStartHealthy) {
    targets = {controlPlaneTarget(kAddresses[0])};
    listeners[0]->release();
    probeAnswer = [this] { return probeTcpEndpoints(probed.back(), clock); };
    auto started = start(cloudConfig());
    ASSERT_TRUE(runUntilComplete(started));
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(loggedPrefix("Windows bypass TCP health ready=true "));
    EXPECT_TRUE(plugin.argumentsOf("stop").empty());
}

}  // namespace
}  // namespace test
