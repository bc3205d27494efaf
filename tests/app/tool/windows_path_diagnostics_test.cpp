/*
 * Checks diagnostics that sample peer counters, look up and probe API addresses, and read the
 * system's routes through a PowerShell script, with addresses and keys logged as hashes. The first
 * tests call the text functions directly, ApiProbe uses real loopback sockets, and
 * WindowsPathCapture runs whole captures against a shell script in place of PowerShell. Sockets
 * and processes are real, but time is a FakeClock that moves when a test advances it. A test
 * therefore waits with runUntil for the real event that sets a timer, and then advances the clock;
 * the other way round the timer would not exist yet.
 */
#include "app/tool/windows_path_diagnostics.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/network/host_resolver.h"
#include "app/tool/encoded_power_shell.h"
#include "app/tool/windows_route_records.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "standins/control_plane/test_pki.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/source_paths.h"

#include <QFile>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <map>

namespace lumvale {
namespace {

using base::Duration;

// A file that can't be opened is recorded as a failure with its path, and the caller goes on with
// an empty text.
std::string readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

// Answers lookups from a table, with futures that are already complete. A name that is missing
// gives a HostLookupException, while a name with an empty list is a lookup that succeeds with no
// addresses.
class TableResolver final : public HostResolver {
public:
    std::map<std::string, std::vector<std::string>> names;
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        const auto it = names.find(host);
        if (it == names.end()) {
            return base::Future<std::vector<std::string>>::error(
                std::make_exception_ptr(HostLookupException("no such host")));
        }
        return base::Future<std::vector<std::string>>::value(it->second);
    }
};

// The second and fourth targets carry quotes that would end a PowerShell string early, and the
// third is an address in a long upper case form. The whole text is compared with the golden file,
// so a change to the script's wording needs the same change there.
TEST(WindowsPathRouteScript, MatchesTheGoldenTextWithOnlySafeRolesAndAddresses) {
    const std::string script = WindowsPathDiagnostics::routeScript({
        {"apiCached0", "203.0.113.10"},
        {"apiCached1'); Remove-Item C:\\ -Recurse; ('", "203.0.113.11"},
        {"cloudEndpoint", "2001:DB8:0:0::1"},
        {"tunnelTarget", "10.0.0.1'; exit; '"},
        {"apiResolved0", "198.51.100.7"},
    });
    EXPECT_EQ(script, readFile(test::sourcePath(QStringLiteral("tests/app/tool/golden/windows_path_routes.ps1"))));
}

struct CountersCase {
    const char* name;
    std::optional<std::string> text;
    std::string json;  // the counters as the sample line writes them
};

class PeerCountersOfReadback : public ::testing::TestWithParam<CountersCase> {};

// A counter without a value is left out, which keeps "not reported" apart from 0. The result is
// compared as text, so the order of the fields here has to match the order in the expected texts.
base::Json countersAsJson(const PeerCounters& counters) {
    base::Json json = base::Json::object();
    for (const auto& [hash, sample] : counters) {
        base::Json entry = base::Json::object();
        if (sample.rx) entry["rx"] = *sample.rx;
        if (sample.tx) entry["tx"] = *sample.tx;
        if (sample.handshakeSec) entry["handshakeSec"] = *sample.handshakeSec;
        json[hash] = entry;
    }
    return json;
}

TEST_P(PeerCountersOfReadback, KeepsOnlyTheCountersOfEachPeerUnderItsKeyHash) {
    std::string expected = GetParam().json;
    // The expected texts write a key as <aa> or <bb>, and each of these is replaced by the key's
    // hash before the comparison.
    for (const char* key : {"aa", "bb"}) {
        const std::string placeholder = std::string("<") + key + ">";
        for (std::size_t at; (at = expected.find(placeholder)) != std::string::npos;) {
            expected.replace(at, placeholder.size(), p2pDiagnosticHash(key));
        }
    }
    EXPECT_EQ(countersAsJson(WindowsPathDiagnostics::peerCounters(GetParam().text)).dump(), expected);
}

// In TwoPeers, rx_bytes=9 comes before the first public_key, so it belongs to no peer and is
// dropped. Of the bad values, -1 and 1e3 are left out, but a handshake time of 0 is kept. An errno
// other than 0 empties the whole result, whether it stands before or after the peers.
INSTANTIATE_TEST_SUITE_P(
    Readbacks, PeerCountersOfReadback,
    ::testing::Values(
        CountersCase{"Absent", std::nullopt, "{}"},
        CountersCase{"TwoPeers",
                     "private_key=ff\nlisten_port=51820\nrx_bytes=9\npublic_key=aa\nendpoint=203.0.113.1:51820\n"
                     "rx_bytes=100\ntx_bytes=50\nlast_handshake_time_sec=1700000000\nlast_handshake_time_nsec=5\n"
                     "public_key=bb\nrx_bytes=7\nerrno=0\n",
                     R"({"<aa>":{"rx":100,"tx":50,"handshakeSec":1700000000},"<bb>":{"rx":7}})"},
        CountersCase{"BlanksAroundKeysAndValues", " public_key = aa \r\n rx_bytes = 12 \r\nno equals sign\n",
                     R"({"<aa>":{"rx":12}})"},
        CountersCase{"NegativeOrMalformedValuesLeftOut",
                     "public_key=aa\nrx_bytes=-1\ntx_bytes=1e3\nlast_handshake_time_sec=0\n",
                     R"({"<aa>":{"handshakeSec":0}})"},
        CountersCase{"EngineError", "public_key=aa\nrx_bytes=100\nerrno=2\n", "{}"},
        CountersCase{"EngineErrorWithBlanks", "errno= 13 \npublic_key=aa\n", "{}"}),
    [](const auto& info) { return info.param.name; });

// The first record shows each field treated as it should be: plain ones kept, addresses and the
// alias hashed, and the unknown "extra" dropped altogether. In the second, the role with a blank,
// the status with a digit and the values of the wrong type vanish, and the empty source becomes
// "none". The last three items are no objects and leave nothing behind.
TEST(WindowsPathRouteSanitizer, KeepsOnlySafeFieldsAndHashesTheRest) {
    const std::string json = R"([{"role":"apiCached0","status":"selected","destination":"203.0.113.10",)"
                             R"("source":"192.168.1.20","nextHop":"192.168.1.1","prefix":"0.0.0.0/0","prefixLength":0,)"
                             R"("ifIndex":12,"routeMetric":0,"interfaceMetric":25.5,"alias":"Ethernet 2",)"
                             R"("tunnelLike":false,"extra":"secret"},)"
                             R"({"role":"bad role","status":"selected-1","ifIndex":"12","tunnelLike":"true",)"
                             R"("source":"","dns":null,"alias":7},)"
                             R"({"role":"dnsServer","ifIndex":12,"dns":"192.168.1.1"},3,"text",null])";
    // The piece that ends each hashed field's name and opens its value, so "destination" followed
    // by this reads as the field destinationHash.
    const std::string h = "Hash\":\"";
    EXPECT_EQ(sanitizeRouteRecords(json),
              R"([{"role":"apiCached0","status":"selected","ifIndex":12,"routeMetric":0,"interfaceMetric":25.5,)"
              R"("prefixLength":0,"tunnelLike":false,"destination)" +
                  h + p2pDiagnosticHash("203.0.113.10") + R"(","source)" + h + p2pDiagnosticHash("192.168.1.20") +
                  R"(","nextHop)" + h + p2pDiagnosticHash("192.168.1.1") + R"(","prefix)" + h +
                  p2pDiagnosticHash("0.0.0.0/0") + R"(","alias)" + h + p2pDiagnosticHash("Ethernet 2") +
                  R"("},{"sourceHash":"none"},{"role":"dnsServer","ifIndex":12,"dns)" + h +
                  p2pDiagnosticHash("192.168.1.1") + R"("}])");
}

TEST(WindowsPathRouteSanitizer, ReadsOneObjectAsAListAndKeepsTheFirst40Items) {
    EXPECT_EQ(sanitizeRouteRecords(R"({"role":"tunnelTarget","status":"unavailable"})"),
              R"([{"role":"tunnelTarget","status":"unavailable"}])");
    // Valid JSON that is neither a list nor an object gives an empty list, not an error.
    EXPECT_EQ(sanitizeRouteRecords("7"), "[]");
    // Items that are not objects count towards the 40.
    std::string many = "[1";
    // The list has 45 items: the number 1, then the objects 1 to 44. The first 40 are the number
    // and the objects 1 to 39, and the number is dropped, so 39 remain.
    for (int i = 1; i < 45; ++i) many += R"(,{"ifIndex":)" + std::to_string(i) + "}";
    const base::Json kept = base::Json::parse(sanitizeRouteRecords(many + "]"));
    ASSERT_EQ(kept.size(), 39u);
    EXPECT_EQ(kept.back()["ifIndex"], 39);
}

TEST(WindowsPathRouteErrors, EachFailureHasItsCode) {
    // Wraps an error the way a failed future would hold it. The parameter is auto, so the error
    // keeps its own type, which decides the code.
    const auto codeOf = [](auto error) { return WindowsPathDiagnostics::routeErrorCode(std::make_exception_ptr(error)); };
    EXPECT_EQ(codeOf(WindowsRouteReadFailure("PROCESS_EXIT_1")), "PROCESS_EXIT_1");
    EXPECT_EQ(codeOf(processStartFailure("powershell.exe", ENOENT)), "PROCESS_START_" + std::to_string(ENOENT));
    EXPECT_EQ(codeOf(base::TimeoutException(Duration(7000))), "TIMEOUT");
    EXPECT_EQ(codeOf(std::runtime_error("other")), "EXCEPTION");
    try {
        // The error comes from the sanitizer itself, so this also covers the type of exception it
        // throws for text that is not JSON.
        sanitizeRouteRecords("WARNING: not JSON");
        ADD_FAILURE() << "no failure";
    } catch (...) {
        EXPECT_EQ(WindowsPathDiagnostics::routeErrorCode(std::current_exception()), "INVALID_JSON");
    }
}

// Direct probes of an API address on loopback.
class ApiProbe : public ::testing::Test {
protected:
    base::FakeClock clock;
    TableResolver resolver;
    AsyncProcessRunner processes{clock};
    // Holds on to the clock, resolver and runner above, so it is declared after them and destroyed
    // before them. Log lines are thrown away, as these tests judge the returned values.
    WindowsPathDiagnostics diagnostics{[](const std::string&) {}, clock, resolver, processes, normalizeP2PEndpoint};
    const std::string address = test::uniqueLoopbackAddress();
    const QHostAddress host{QString::fromStdString(address)};
    std::vector<std::unique_ptr<QTcpSocket>> accepted;

    // Takes over each connection as it becomes ready and keeps it open until the fixture is
    // destroyed, so the far end doesn't close while a probe is under way.
    void keepConnections(QTcpServer& server) {
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->setParent(nullptr);  // owned here, not by the server
                accepted.emplace_back(socket);
            }
        });
    }
};

// The certificate carries the right host name, but its authority is one the client was never told
// to trust. The server asks for no client certificate, so the failure must come from the client's
// own check.
TEST_F(ApiProbe, AnUntrustedCertificateFailsTheTlsStepAfterTcpSucceeded) {
    const TestCertificateAuthority untrusted;
    const IssuedCertificate issued = untrusted.issue({QStringLiteral("api.lumvale.test")});
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(issued.certificate);
    configuration.setPrivateKey(issued.privateKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(configuration);
    QString clientAddress;
    // The server's view of the client is the source address that the probe must report as a hash.
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, &server,
                     [&](QSslSocket* socket) { clientAddress = socket->peerAddress().toString(); });
    keepConnections(server);
    ASSERT_TRUE(server.listen(host, 0));

    const base::Json result = test::await(diagnostics.probeApiAddress(address, "api.lumvale.test", server.serverPort()));
    // Both times are 0 because the fake clock is never advanced here, however long the real
    // handshake takes.
    EXPECT_EQ(result.dump(), R"({"tcp":"success","tls":"failed","tcpMs":0,"sourceHash":")" +
                                 p2pDiagnosticHash(clientAddress.toStdString()) +
                                 R"(","tlsMs":0,"error":"TLS_HANDSHAKE"})");
}

TEST_F(ApiProbe, ASilentTlsPeerTimesOutAfterTwoSecondsAndItsSocketIsAborted) {
    QTcpServer server;  // accepts, then never answers the handshake
    keepConnections(server);
    ASSERT_TRUE(server.listen(host, 0));
    auto probe = diagnostics.probeApiAddress(address, "api.lumvale.test", server.serverPort());
    // The client hello has arrived: the TLS step and its limit have begun.
    ASSERT_TRUE(test::runUntil([&] { return !accepted.empty() && accepted.front()->bytesAvailable() > 0; }));
    // One millisecond short of the limit the probe still waits, and the next one ends it. This
    // pins the limit to exactly 2000 ms after the TLS step began.
    clock.advance(Duration(1999));
    EXPECT_FALSE(probe.isCompleted());
    clock.advance(Duration(1));
    const base::Json result = test::await(probe);
    EXPECT_EQ(result["tcp"], "success");
    EXPECT_EQ(result["tls"], "failed");
    EXPECT_EQ(result["tlsMs"], 2000);
    EXPECT_EQ(result["error"], "TIMEOUT");
    // The server's side of the connection closes as well, which proves that the probe ended its
    // socket and did not just stop waiting for it.
    EXPECT_TRUE(test::runUntil([&] { return accepted.front()->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ApiProbe, ARefusedConnectionOrATextThatIsNoAddressFailsTheTcpStep) {
    // Nothing listens on this loopback address.
    EXPECT_EQ(test::await(diagnostics.probeApiAddress(address, "api.lumvale.test")).dump(),
              R"({"tcp":"failed","tls":"notAttempted","tcpMs":0,"error":"SOCKET_UNKNOWN"})");
    // A host name in place of an address is not a socket error, so it gets the general code and no
    // connection is made.
    EXPECT_EQ(test::await(diagnostics.probeApiAddress("api.lumvale.test", "api.lumvale.test")).dump(),
              R"({"tcp":"failed","tls":"notAttempted","tcpMs":0,"error":"EXCEPTION"})");
}

// A snapshot of exactly the greatest length is remembered, so its second line says unchanged. One
// character more and it is written in full each time.
TEST_F(ApiProbe, ASnapshotTooLongToRememberIsNeverReportedUnchanged) {
    const std::string longest(WindowsPathDiagnostics::kMaxRememberedSnapshot, 'x');
    EXPECT_EQ(diagnostics._osRoutesLine(longest), "phase=osRoutes snapshot=" + longest);
    EXPECT_EQ(diagnostics._osRoutesLine(longest), "phase=osRoutes unchanged=true");
    const std::string tooLong = longest + "x";
    EXPECT_EQ(diagnostics._osRoutesLine(tooLong), "phase=osRoutes snapshot=" + tooLong);
    EXPECT_EQ(diagnostics._osRoutesLine(tooLong), "phase=osRoutes snapshot=" + tooLong);
}

// Whole captures, with a "powershell.exe" first on PATH: a shell script that
// keeps its arguments, decodes the encoded script for the test and answers as
// the test asks.
class WindowsPathCapture : public ::testing::Test {
protected:
    // The default answers let a capture go through with little to log: an empty list of routes,
    // and a lookup that succeeds with no addresses.
    void SetUp() override {
        ASSERT_TRUE(bin.isValid());
        install("printf '[]'\n");
        resolver.names["api.lumvale.test"] = {};
    }

    // Writes the fake program anew, so a test can replace the default answer by calling this
    // again. The script first records its process number, then each argument in a file of its own
    // from arg0 on. "$4" is the encoded script, after the three switches. The body comes last, so
    // its output and exit status are what the diagnostics see.
    void install(const std::string& body) {
        const QString path = bin.filePath(QString::fromLatin1(kPowerShellProgram));
        const std::string dir = bin.path().toStdString();
        std::ofstream script(path.toStdString());
        script << "#!/bin/sh\n"
               << "echo $$ > '" << dir << "/pid'\n"
               << "i=0\nfor a in \"$@\"; do printf '%s' \"$a\" > '" << dir << "/arg'$i; i=$((i+1)); done\n"
               << "printf '%s' \"$4\" | base64 -d | iconv -f UTF-16LE -t UTF-8 > '" << dir << "/script.ps1'\n"
               << body;
        // Closed before the script is run: its text must be on disk, and Linux refuses to execute
        // a file that is still open for writing.
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The system folders stay on PATH because the script itself needs base64 and iconv.
        environment.set("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    }

    // A request with usual values that a test may change before use. A higher configVersion stands
    // for a new configuration, which the spacing and the remembered route snapshot treat as a
    // fresh start.
    WindowsPathCaptureRequest request(std::int64_t configVersion = 1) {
        WindowsPathCaptureRequest r;
        r.apiHost = "api.lumvale.test";
        r.apiIps = apiIps;
        r.cloudEndpoint = "203.0.113.50:51820";
        r.configVersion = configVersion;
        // Reads the fixture's flag at the time of the call, so a test can end the session in the
        // middle of a capture.
        r.isCurrent = [this] { return current; };
        r.networkRevision = 3;
        r.readRuntimeConfiguration = [this] {
            // Each call takes the next queued answer, so a test queues the one for the "before"
            // sample first and the one for "after" second. An empty queue gives a readback that
            // succeeds with no peers.
            if (readbacks.empty()) return base::Future<std::optional<std::string>>::value(std::string());
            auto next = readbacks.front();
            readbacks.pop_front();
            return next;
        };
        r.reason = "cloudProbeFailed";
        r.sessionCounter = 7;
        r.tunnelTarget = "10.8.0.1";
        return r;
    }

    void readback(const std::optional<std::string>& text) {
        readbacks.push_back(base::Future<std::optional<std::string>>::value(text));
    }

    // Counts the lines that hold the text, starting at an index, so that lines of earlier captures
    // can be left out.
    std::size_t linesWith(const std::string& part, std::size_t from = 0) const {
        return static_cast<std::size_t>(
            std::count_if(logs.begin() + static_cast<std::ptrdiff_t>(from), logs.end(),
                          [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

    // Runs a capture up to its 3 s wait (with the route step done).
    base::Future<void> startCapture(WindowsPathCaptureRequest r) {
        const std::size_t mark = logs.size();
        auto done = diagnostics.capture(std::move(r));
        // A refused request completes at once and logs no route line, hence the first condition.
        // For an admitted one, a single pending timer means that the limits of the finished steps
        // are gone and the 3 s wait is what remains.
        EXPECT_TRUE(test::runUntil([&] {
            return done.isCompleted() || (linesWith("phase=osRoutes", mark) > 0 && clock.pendingTimers() == 1);
        }));
        return done;
    }

    // Runs a whole capture; true when it was admitted.
    bool runCapture(WindowsPathCaptureRequest r) {
        const std::size_t mark = logs.size();
        auto done = startCapture(std::move(r));
        // A refused request is complete already, and the clock must then stay where it is: tests
        // of the spacing try again exactly one millisecond later.
        if (!done.isCompleted()) clock.advance(WindowsPathDiagnostics::kCounterWait);
        test::await(done);
        return linesWith("phase=begin", mark) == 1;
    }

    // Moves to a time counted from the clock's start. The 3 s that each capture uses up therefore
    // don't add up to an error in the tests of the spacing.
    void advanceTo(Duration sinceStart) { clock.advance(sinceStart - clock.elapsed()); }

    QTemporaryDir bin;
    test::ScopedEnvironment environment;
    base::FakeClock clock;
    TableResolver resolver;
    AsyncProcessRunner processes{clock};
    std::vector<std::string> logs;
    bool current = true;
    std::vector<std::string> apiIps{test::uniqueLoopbackAddress()};
    std::deque<base::Future<std::optional<std::string>>> readbacks;
    // Declared last, so it is destroyed first, while the log, clock, resolver and runner it uses
    // still exist.
    WindowsPathDiagnostics diagnostics{[this](const std::string& line) { logs.push_back(line); }, clock, resolver,
                                       processes, normalizeP2PEndpoint};
};

TEST_F(WindowsPathCapture, LogsEveryPhaseWithHashesOnly) {
    const std::string cachedA = test::uniqueLoopbackAddress();
    const std::string cachedB = test::uniqueLoopbackAddress();
    const std::string resolvedOnly = test::uniqueLoopbackAddress();
    const std::string keyA(64, 'a');
    const std::string keyB(64, 'b');
    // The text that is no address is skipped, yet the others keep their places in the list, so the
    // route targets are apiCached0 and apiCached2. cachedB is also among the resolved addresses:
    // it is named twice in the route script, but probed once.
    apiIps = {cachedA, "not-an-address", cachedB};
    resolver.names["api.lumvale.test"] = {cachedB, resolvedOnly};
    readback("public_key=" + keyA + "\nrx_bytes=100\ntx_bytes=50\nlast_handshake_time_sec=10\npublic_key=" + keyB +
             "\nrx_bytes=7\nerrno=0\n");
    readback("public_key=" + keyA + "\nrx_bytes=300\ntx_bytes=80\nlast_handshake_time_sec=10\npublic_key=" + keyB +
             "\nrx_bytes=7\nerrno=0\n");
    install("printf '%s' '[{\"role\":\"apiCached0\",\"status\":\"selected\",\"destination\":\"" + cachedA +
            "\",\"source\":\"192.168.1.20\",\"nextHop\":\"192.168.1.1\",\"prefix\":\"0.0.0.0/0\",\"prefixLength\":0,"
            "\"ifIndex\":12,\"routeMetric\":0,\"interfaceMetric\":25,\"alias\":\"Ethernet\",\"tunnelLike\":false},"
            "{\"role\":\"dnsServer\",\"ifIndex\":12,\"dns\":\"192.168.1.1\"}]'\n");
    auto r = request();
    // The route script must get this address without brackets and port and in its short lower case
    // form, 2001:db8::1.
    r.cloudEndpoint = "[2001:DB8:0:0::1]:51820";
    ASSERT_TRUE(runCapture(std::move(r)));

    // The route script ran with the real program name and switches, and named every target.
    for (int i = 0; i < 3; ++i) {
        // The first three arguments are the switches and don't depend on the script, so an empty
        // script will do for the comparison. The fourth is checked below in its decoded form.
        EXPECT_EQ(readFile(bin.filePath(QStringLiteral("arg%1").arg(i))), encodedPowerShellArguments("")[i]);
    }
    EXPECT_EQ(readFile(bin.filePath(QStringLiteral("script.ps1"))),
              WindowsPathDiagnostics::routeScript({{"apiCached0", cachedA},
                                                   {"apiCached2", cachedB},
                                                   {"cloudEndpoint", "2001:db8::1"},
                                                   {"tunnelTarget", "10.8.0.1"},
                                                   {"apiResolved0", cachedB},
                                                   {"apiResolved1", resolvedOnly}}));

    const std::string prefix = "Windows path diagnostic id=7-0 ";
    const std::string hashA = p2pDiagnosticHash(keyA);
    const std::string hashB = p2pDiagnosticHash(keyB);
    const auto refused = [&](const std::string& ip) {
        return prefix + "phase=apiDirect ipHash=" + p2pDiagnosticHash(ip) +
               R"( result={"tcp":"failed","tls":"notAttempted","tcpMs":0,"error":"SOCKET_UNKNOWN"})";
    };
    // Begin, before, dns, three probes, routes, after, two deltas and end make 11. The test stops
    // here on another count, since the lines below are read by index.
    ASSERT_EQ(logs.size(), 11u);
    EXPECT_EQ(logs[0], prefix + "phase=begin schema=2 reason=cloudProbeFailed observationOnly=true");
    EXPECT_EQ(logs[1], prefix + "phase=before readback=success peers={\"" + hashA +
                           R"(":{"rx":100,"tx":50,"handshakeSec":10},")" + hashB + R"(":{"rx":7}})");
    EXPECT_EQ(logs[2], prefix + R"(phase=dns outcome=success elapsedMs=0 addresses=[{"ipHash":")" +
                           p2pDiagnosticHash(cachedB) + R"(","cached":true,"family":"IPv4"},{"ipHash":")" +
                           p2pDiagnosticHash(resolvedOnly) + R"(","cached":false,"family":"IPv4"}])");
    // The probes run at once: their lines come in any order.
    std::vector<std::string> probes(logs.begin() + 3, logs.begin() + 6);
    std::sort(probes.begin(), probes.end());
    std::vector<std::string> expectedProbes{refused(cachedA), refused(cachedB), refused(resolvedOnly)};
    std::sort(expectedProbes.begin(), expectedProbes.end());
    EXPECT_EQ(probes, expectedProbes);
    EXPECT_EQ(logs[6], prefix + R"(phase=osRoutes snapshot=[{"role":"apiCached0","status":"selected","ifIndex":12,)"
                                R"("routeMetric":0,"interfaceMetric":25,"prefixLength":0,"tunnelLike":false,)"
                                R"("destinationHash":")" +
                           p2pDiagnosticHash(cachedA) + R"(","sourceHash":")" + p2pDiagnosticHash("192.168.1.20") +
                           R"(","nextHopHash":")" + p2pDiagnosticHash("192.168.1.1") + R"(","prefixHash":")" +
                           p2pDiagnosticHash("0.0.0.0/0") + R"(","aliasHash":")" + p2pDiagnosticHash("Ethernet") +
                           R"("},{"role":"dnsServer","ifIndex":12,"dnsHash":")" + p2pDiagnosticHash("192.168.1.1") +
                           R"("}])");
    EXPECT_EQ(logs[7], prefix + "phase=after readback=success peers={\"" + hashA +
                           R"(":{"rx":300,"tx":80,"handshakeSec":10},")" + hashB + R"(":{"rx":7}})");
    // 300 - 100 gives rxDelta 200 and 80 - 50 gives txDelta 30. The handshake time is 10 in both
    // samples, so it has not advanced.
    EXPECT_EQ(logs[8], prefix + "phase=delta peerHash=" + hashA +
                           " countersReset=false rxDelta=200 txDelta=30 handshakeAdvanced=false");
    // This peer reported no tx_bytes, so that delta is unknown and not 0, while 7 - 7 is a real 0.
    EXPECT_EQ(logs[9], prefix + "phase=delta peerHash=" + hashB +
                           " countersReset=false rxDelta=0 txDelta=unknown handshakeAdvanced=false");
    EXPECT_EQ(logs[10], prefix + "phase=end note=countersAreNotPacketCapture");
    EXPECT_FALSE(diagnostics.isBusy());

    // No line may hold an address, key, host name or adapter name in clear. Some entries are just
    // the start of a value, so that a shortened form would be found too.
    for (const std::string& secret : {cachedA, cachedB, resolvedOnly, std::string("api.lumvale.test"),
                                      std::string("2001:db8"), std::string("10.8.0.1"), keyA, keyB,
                                      std::string("192.168."), std::string("Ethernet")}) {
        for (const std::string& line : logs) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(WindowsPathCapture, SpacingDoublesWhileNothingImprovesAndANewConfigurationStartsOver) {
    ASSERT_TRUE(runCapture(request()));
    advanceTo(Duration(30000));
    EXPECT_FALSE(runCapture(request()));
    Duration began(0);
    // The captures begin at 0, 120, 360, 840, 1740 and 2640 s. The gap doubles from 120 to 480 s,
    // and the next would be 960 s but is held at 900. Each gap counts from the start of the last
    // admitted capture, and the refused try one millisecond early does not lengthen it.
    for (const int seconds : {120, 240, 480, 900, 900}) {
        SCOPED_TRACE(seconds);
        advanceTo(began + Duration(seconds * 1000 - 1));
        EXPECT_FALSE(runCapture(request()));
        advanceTo(began + Duration(seconds * 1000));
        EXPECT_TRUE(runCapture(request()));
        began += Duration(seconds * 1000);
    }
    // The last capture has only just ended, so the new configuration alone is what gets this one
    // admitted.
    EXPECT_TRUE(runCapture(request(2)));
}

TEST_F(WindowsPathCapture, ARequestDuringACaptureIsDroppedNotQueued) {
    auto first = startCapture(request());
    ASSERT_FALSE(first.isCompleted());
    // Uses a new configuration so that the spacing is no reason to refuse it; the running capture
    // is. Its future completes at once, and the single begin line at the end shows that it was not
    // kept for later.
    auto second = diagnostics.capture(request(2));
    EXPECT_TRUE(second.isCompleted());
    clock.advance(WindowsPathDiagnostics::kCounterWait);
    test::await(first);
    clock.flush();
    EXPECT_EQ(linesWith("phase=begin"), 1u);
    EXPECT_EQ(linesWith("phase=end"), 1u);
}

TEST_F(WindowsPathCapture, TheSameRouteSnapshotIsLoggedInFullOnlyOnce) {
    install("printf '[{\"role\":\"tunnelTarget\",\"status\":\"unavailable\"}]'\n");
    ASSERT_TRUE(runCapture(request()));
    EXPECT_EQ(linesWith(R"(phase=osRoutes snapshot=[{"role":"tunnelTarget","status":"unavailable"}])"), 1u);
    // The first spacing of 120 s has to pass, or this request would be refused and log no route
    // line at all.
    advanceTo(Duration(120000));
    ASSERT_TRUE(runCapture(request()));
    EXPECT_EQ(linesWith("phase=osRoutes unchanged=true"), 1u);
    // Another session state starts over.
    ASSERT_TRUE(runCapture(request(2)));
    EXPECT_EQ(linesWith("phase=osRoutes snapshot="), 2u);
}

struct RouteFailureCase {
    const char* name;
    std::string body;  // none: no "powershell.exe" anywhere on PATH
    std::string code;
};

// The base fixture is a plain test already, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second test base.
class WindowsPathRouteFailure : public WindowsPathCapture, public ::testing::WithParamInterface<RouteFailureCase> {};

TEST_P(WindowsPathRouteFailure, IsLoggedWithItsCodeAndTheCaptureGoesOn) {
    if (GetParam().body.empty()) {
        // SetUp has installed a working script, so PATH is pointed at a folder that does not exist
        // to make the program impossible to find.
        environment.set("PATH", bin.path().toUtf8() + "/nothing-here");
    } else {
        install(GetParam().body);
    }
    ASSERT_TRUE(runCapture(request()));
    EXPECT_EQ(linesWith("phase=osRoutes outcome=failed error=" + GetParam().code + ""), 1u);
    EXPECT_EQ(linesWith("phase=end"), 1u);
}

// The first case prints valid JSON and must still fail for its exit code. In the second, printf
// turns the octal escape into the byte FF, which is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WindowsPathRouteFailure,
    ::testing::Values(RouteFailureCase{"ExitCodeOne", "printf '[]'\nexit 1\n", "PROCESS_EXIT_1"},
                      RouteFailureCase{"OutputNotUtf8", "printf '[\"\\377\"]'\n", "OUTPUT_ENCODING"},
                      RouteFailureCase{"OutputNotJson", "printf 'Find-NetRoute: not found'\n", "INVALID_JSON"},
                      RouteFailureCase{"ProgramMissing", "", "PROCESS_START_" + std::to_string(ENOENT)}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowsPathCapture, AHungPowerShellIsKilledAfterSevenSeconds) {
    // exec lets sleep replace the shell and keep its process number, so the number in the pid file
    // is that of the process that hangs.
    install("exec sleep 600\n");
    auto done = diagnostics.capture(request());
    // The process runs and both its limits (7 s, 8 s) are set.
    ASSERT_TRUE(test::runUntil([&] { return QFile::exists(bin.filePath(QStringLiteral("script.ps1"))) && clock.pendingTimers() == 2; }));
    const pid_t pid = std::stoi(readFile(bin.filePath(QStringLiteral("pid"))));
    clock.advance(Duration(6999));
    // Signal 0 sends nothing and just tells whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    clock.advance(Duration(1));
    // The 8 s limit must be gone as well: the one timer left is the wait before the second sample.
    ASSERT_TRUE(test::runUntil([&] { return linesWith("phase=osRoutes") > 0 && clock.pendingTimers() == 1; }));
    EXPECT_EQ(linesWith("phase=osRoutes outcome=failed error=TIMEOUT"), 1u);
    errno = 0;
    // A killed process that nobody has waited for would still be found here, so ESRCH shows that
    // it was also reaped.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    clock.advance(WindowsPathDiagnostics::kCounterWait);
    test::await(done);
}

struct CounterCase {
    const char* name;
    std::string before;
    std::string after;
    std::string beforeLine;  // the "readback=..." part of the before line
    std::string delta;       // the delta line after "peerHash=<hash> ", or empty for none
    // The first moment after the start of the first capture at which another one is admitted.
    int nextCaptureSeconds;
};

class WindowsPathCounters : public WindowsPathCapture, public ::testing::WithParamInterface<CounterCase> {};

// Runs one capture with the two samples, checks its lines, and then finds the next spacing from
// outside: a request one millisecond early is refused and one on time is admitted.
TEST_P(WindowsPathCounters, DeltasDecideTheNextSpacing) {
    readback(GetParam().before);
    readback(GetParam().after);
    ASSERT_TRUE(runCapture(request()));
    EXPECT_EQ(linesWith("phase=before readback=" + GetParam().beforeLine), 1u);
    if (GetParam().delta.empty()) {
        EXPECT_EQ(linesWith("phase=delta"), 0u);
    } else {
        EXPECT_EQ(linesWith("phase=delta peerHash=" + p2pDiagnosticHash("aa") + " " + GetParam().delta), 1u);
    }
    advanceTo(Duration(GetParam().nextCaptureSeconds * 1000 - 1));
    EXPECT_FALSE(runCapture(request()));
    advanceTo(Duration(GetParam().nextCaptureSeconds * 1000));
    EXPECT_TRUE(runCapture(request()));
}

// Received data or a newer handshake counts as an improvement and gives 60 s; anything else gives
// 120 s, sent data alone included. Once one counter falls, both deltas are unknown, so in
// CountersFell the rise of tx_bytes from 50 to 80 is not reported. A handshake time that appears
// for the first time counts as newer. In EngineError the first sample is unknown, so there is
// nothing to compare and no delta line.
INSTANTIATE_TEST_SUITE_P(
    Samples, WindowsPathCounters,
    ::testing::Values(
        CounterCase{"DataMoved", "public_key=aa\nrx_bytes=100\ntx_bytes=50\n", "public_key=aa\nrx_bytes=300\ntx_bytes=80\n",
                    "success", "countersReset=false rxDelta=200 txDelta=30 handshakeAdvanced=false", 60},
        CounterCase{"OnlySentData", "public_key=aa\nrx_bytes=100\ntx_bytes=50\n",
                    "public_key=aa\nrx_bytes=100\ntx_bytes=80\n", "success",
                    "countersReset=false rxDelta=0 txDelta=30 handshakeAdvanced=false", 120},
        CounterCase{"CountersFell", "public_key=aa\nrx_bytes=300\ntx_bytes=50\n",
                    "public_key=aa\nrx_bytes=100\ntx_bytes=80\n", "success",
                    "countersReset=true rxDelta=unknown txDelta=unknown handshakeAdvanced=false", 120},
        CounterCase{"CountersFellButHandshakeAdvanced", "public_key=aa\ntx_bytes=50\nlast_handshake_time_sec=10\n",
                    "public_key=aa\ntx_bytes=20\nlast_handshake_time_sec=20\n", "success",
                    "countersReset=true rxDelta=unknown txDelta=unknown handshakeAdvanced=true", 60},
        CounterCase{"FirstHandshake", "public_key=aa\n", "public_key=aa\nlast_handshake_time_sec=5\n", "success",
                    "countersReset=false rxDelta=unknown txDelta=unknown handshakeAdvanced=true", 60},
        CounterCase{"EngineError", "public_key=aa\nrx_bytes=100\nerrno=2\n", "public_key=aa\nrx_bytes=300\n",
                    "unknown peers={}", "", 120}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowsPathCapture, ASessionEndingInTheWaitLeavesNoAfterSampleAndClearsBusy) {
    auto done = startCapture(request());
    ASSERT_FALSE(done.isCompleted());
    // The session ends while the capture waits, so the check after the wait must stop it before a
    // second sample is taken.
    current = false;
    clock.advance(WindowsPathDiagnostics::kCounterWait);
    test::await(done);
    EXPECT_EQ(linesWith("phase=after"), 0u);
    EXPECT_EQ(linesWith("phase=end"), 0u);
    EXPECT_FALSE(diagnostics.isBusy());
    current = true;
    // The new configuration gets past the spacing, so this would fail only if the broken-off
    // capture had left the diagnostics busy.
    EXPECT_TRUE(runCapture(request(2)));
}

TEST_F(WindowsPathCapture, FailedReadbackAndLookupAreLoggedAndTheCaptureGoesOn) {
    resolver.names.clear();
    // Its future is never completed, so the readback can end only by its time limit.
    base::Completer<std::optional<std::string>> never;
    readbacks.push_back(never.future());
    auto done = diagnostics.capture(request());
    // Comes straight after capture(), so the limit on the readback must already be set when that
    // call returns.
    clock.advance(WindowsPathDiagnostics::kReadbackLimit);
    ASSERT_TRUE(test::runUntil([&] { return linesWith("phase=osRoutes") > 0 && clock.pendingTimers() == 1; }));
    clock.advance(WindowsPathDiagnostics::kCounterWait);
    test::await(done);
    EXPECT_EQ(linesWith("phase=before readback=failed error=TIMEOUT"), 1u);
    EXPECT_EQ(linesWith("phase=dns outcome=failed elapsedMs=0 error=EXCEPTION"), 1u);
    EXPECT_EQ(linesWith("phase=end"), 1u);
}

TEST_F(WindowsPathCapture, DiagnosticsGoneDuringTheWaitEndTheCaptureQuietly) {
    // A separate object, because the fixture's own can't be destroyed in the middle of a test.
    auto owned = std::make_unique<WindowsPathDiagnostics>([this](const std::string& line) { logs.push_back(line); },
                                                          clock, resolver, processes, normalizeP2PEndpoint);
    auto done = owned->capture(request());
    ASSERT_TRUE(test::runUntil([&] { return linesWith("phase=osRoutes") > 0 && clock.pendingTimers() == 1; }));
    const std::size_t before = logs.size();
    // The wait's timer is still in the clock and fires after the object is gone. The capture must
    // then complete its future without logging through the destroyed object.
    owned.reset();
    clock.advance(WindowsPathDiagnostics::kCounterWait);
    test::await(done);
    EXPECT_EQ(logs.size(), before);
}

}  // namespace
}  // namespace lumvale
