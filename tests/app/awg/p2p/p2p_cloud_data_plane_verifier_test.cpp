/*
 * Checks that the engine's own state is compared with the configuration a fallback to the cloud
 * peer should have produced. The Verifier tests poll a scripted readback until it matches, the
 * deadline passes or the wait is cancelled. The Diagnostics tests feed readbacks straight to
 * CloudVerificationDiagnostics and check which log lines come out, when, and with which fields.
 * Both use fallbackCommand as the expected state and cloudText as the engine's answer, so the two
 * must describe the same peer for a match. All time comes from a fake clock.
 */
#include "app/awg/p2p/cloud_verification_diagnostics.h"
#include "app/awg/p2p/p2p_cloud_data_plane_verifier.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "app/utils/text_util.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// The configuration holds the key in base64 and the engine text in hex. This constant and
// kCloudKeyHex must remain the same key, or no readback would match.
constexpr const char* kCloudKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* kCloudKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kOtherKeyHex = "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";

// In milliseconds, while the engine text gives seconds: a handshake at 1'700'000'001 is one second
// after the fallback, and one at 1'600'000'000 is long before it.
const UtcMillis kFallbackTime{std::chrono::milliseconds(1'700'000'000'000)};

// The expected state. The routes are set on the connection, not on the peer, and have to agree
// with the default routes of cloudText.
P2PFallbackCommand fallbackCommand() {
    Peers cloud;
    cloud.publicKey = kCloudKey;
    cloud.endPoint = "203.0.113.9:51820";
    cloud.persistentkeepalive = 25;
    NetConfig config;
    config.peers = std::vector<Peers>{cloud};
    Connection connection;
    connection.allowedIps = "10.0.0.0/24,10.9.0.0/16";
    return P2PFallbackCommand::fromSnapshot(config, connection);
}

// The engine's get text for the cloud peer (with `routes`), a handshake at
// `handshakeSec`, and optionally a leftover peer.
std::string cloudText(const std::string& routes = "allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n",
                      std::int64_t handshakeSec = 0, bool leftoverPeer = false) {
    // Every line is a key=value pair, and routes must bring its own final newline, or the
    // handshake line would run into the last route.
    std::string text = std::string("public_key=") + kCloudKeyHex +
                       "\nendpoint=203.0.113.9:51820\npersistent_keepalive_interval=25\n" + routes +
                       "last_handshake_time_sec=" + std::to_string(handshakeSec) + "\n";
    // A public_key line opens a new peer, so the route after it belongs to the leftover peer and
    // the cloud peer's own routes stay unchanged.
    if (leftoverPeer) text += std::string("public_key=") + kOtherKeyHex + "\nallowed_ip=10.0.0.7/32\n";
    return text + "errno=0\n";
}

// Builds a verifier whose callbacks read this fixture's members at each call, so a test can change
// readback, readError or cancelled while a wait is running.
class Verifier : public testing::Test {
protected:
    P2PCloudDataPlaneVerifier verifier(bool allowFresh = false) {
        return P2PCloudDataPlaneVerifier(
            {.readRuntime =
                 [this] {
                     // Counted before the error branch, so failed reads are included in reads.
                     reads += 1;
                     if (readError) {
                         return base::Future<std::optional<std::string>>::error(
                             std::make_exception_ptr(std::runtime_error("plug-in gone")));
                     }
                     return base::Future<std::optional<std::string>>::value(readback);
                 },
             .isCancelled = [this] { return cancelled; },
             .lastCloudHandshake = [this] { return observedHandshake; },
             .remaining =
                 [this] {
                     // What is left of the deadline, counted from the fixture's creation and not
                     // from the start of a wait. Two waits in one test share the same 2 s.
                     return std::chrono::duration_cast<std::chrono::microseconds>(deadline -
                                                                                  (clock.monotonicNow() - start));
                 }},
            allowFresh, clock);
    }
    // Runs the wait on the fake clock in 50 ms steps until it answers.
    P2PCloudDataPlaneResult run(base::Future<P2PCloudDataPlaneResult> waiting) {
        // The cap of 1000 steps is 50 s of fake time, far beyond the 2 s deadline. A wait that
        // never ends thus fails the test instead of hanging it.
        for (int step = 0; step < 1000 && !waiting.isCompleted(); ++step) clock.advance(50ms);
        EXPECT_TRUE(waiting.isCompleted());
        return waiting.result();
    }

    base::FakeClock clock;
    // Reads the clock, so it has to be declared after it.
    base::Clock::MonotonicTime start = clock.monotonicNow();
    std::chrono::nanoseconds deadline = 2s;
    std::optional<std::string> readback;
    bool readError = false;
    bool cancelled = false;
    std::optional<UtcMillis> observedHandshake;
    int reads = 0;
};

TEST_F(Verifier, AnswersReadyAtTheFirstMatchingReadback) {
    // The routes match and the handshake is one second newer than the fallback, so a single read
    // settles both answers.
    readback = cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n", 1'700'000'001);
    const auto result = run(verifier().waitUntilReady(fallbackCommand(), kFallbackTime));
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.runtimeMatches);
    EXPECT_TRUE(result.freshHandshake);
    EXPECT_FALSE(result.probeSucceeded);
    EXPECT_EQ(result.peerCount, 1);
    EXPECT_TRUE(result.readbackAvailable);
    EXPECT_TRUE(result.keysValid);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.details.empty());
    EXPECT_EQ(reads, 1);
}

TEST_F(Verifier, ReportsFreshnessWithoutRequiringIt) {
    // The runtime's handshake predates the fallback; only the observed one is newer.
    readback = cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n", 1'600'000'000);
    observedHandshake = kFallbackTime + 1ms;
    // Being ready rests on the matching configuration, so an old handshake does not hold it back;
    // it only leaves freshHandshake false.
    const auto strict = run(verifier(false).waitUntilReady(fallbackCommand(), kFallbackTime));
    EXPECT_TRUE(strict.ready);
    EXPECT_FALSE(strict.freshHandshake);
    // With the flag set, the observed handshake, 1 ms after the fallback, is enough for
    // freshHandshake.
    const auto lenient = run(verifier(true).waitUntilReady(fallbackCommand(), kFallbackTime));
    EXPECT_TRUE(lenient.freshHandshake);
}

TEST_F(Verifier, ALeftoverPeerNeverMatchesAndThePollsRunEvery250MsUntilTheDeadline) {
    readback = cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n", 0, true);
    const auto result = run(verifier().waitUntilReady(fallbackCommand(), kFallbackTime));
    EXPECT_FALSE(result.ready);
    EXPECT_FALSE(result.runtimeMatches);
    // The cloud peer itself is right; the second peer alone spoils the match. The readback was
    // still received and parsed, so the other flags stay true.
    EXPECT_EQ(result.peerCount, 2);
    EXPECT_TRUE(result.readbackAvailable);
    EXPECT_TRUE(result.keysValid);
    EXPECT_FALSE(result.cancelled);
    // The wait uses up the whole 2 s. With a poll every 250 ms that makes 2000 / 250 = 8 reads,
    // and none at the deadline itself.
    EXPECT_EQ(result.elapsedMs, 2000);
    EXPECT_EQ(reads, 8);  // at 0, 250, ..., 1750 ms
}

TEST_F(Verifier, ReadErrorsCountAsNoReadbackAndCancellationEndsTheWait) {
    readError = true;
    auto waiting = verifier().waitUntilReady(fallbackCommand(), kFallbackTime);
    clock.advance(600ms);
    // Reads at 0, 250 and 500 ms: an error does not end the polling.
    EXPECT_EQ(reads, 3);
    cancelled = true;
    const auto result = run(waiting);
    EXPECT_FALSE(result.ready);
    EXPECT_FALSE(result.readbackAvailable);
    EXPECT_EQ(result.peerCount, 0);
    EXPECT_TRUE(result.cancelled);
    // Cancellation is noticed before another read is started, so the count stays at 3.
    EXPECT_EQ(reads, 3);
}

class Diagnostics : public testing::Test {
protected:
    // Splits the newest line into its fields: blanks separate fields, and the first '=' separates
    // name and value. It needs at least one written line, and values must hold no blanks. The
    // views point into lines, so names and values are copied into the map before it is returned.
    std::map<std::string, std::string> lastFields() const {
        std::map<std::string, std::string> fields;
        std::string_view line = lines.back();
        while (!line.empty()) {
            const std::size_t blank = line.find(' ');
            const std::string_view field = line.substr(0, blank);
            const std::size_t equals = field.find('=');
            fields[std::string(field.substr(0, equals))] = std::string(field.substr(equals + 1));
            // Without a further blank this was the last field, and the empty view ends the loop.
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        }
        return fields;
    }
    // Keeps the order of the details, which a map like the one in lastFields would lose.
    std::vector<std::string> keys(const CloudVerificationDetails& details) const {
        std::vector<std::string> out;
        for (const auto& entry : details) out.push_back(entry.first);
        return out;
    }

    base::FakeClock clock;
    std::vector<std::string> lines;
    std::optional<UtcMillis> observedHandshake;
    // Declared last because its callbacks and clock refer to the members above. The handshake
    // callback reads observedHandshake when called, so a test may set it after construction.
    CloudVerificationDiagnostics diagnostics{fallbackCommand(),
                                             [this](const std::string& line) { lines.push_back(line); },
                                             [this] { return observedHandshake; }, kFallbackTime, clock};
};

// The route-set hash: the first 12 hexadecimal digits of the SHA-256.
std::string routesHash(const std::string& routesOneALine) { return text_util::sha256Hex(routesOneALine).substr(0, 12); }

TEST_F(Diagnostics, AMismatchIsLoggedWithItsComparisonInOneLine) {
    diagnostics.beginRead();
    clock.advance(40ms);
    diagnostics.observeRead(cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.7.0.0/16\n"), true);
    ASSERT_EQ(lines.size(), 1u);
    // The duration is the 40 ms between beginRead and observeRead. The order of the fields is part
    // of the check, and each route hash is taken over the routes joined by newlines, with none
    // after the last.
    EXPECT_EQ(lines[0],
              "readbackStatus=success pendingOperation=none probeResult=notAttempted probeSkippedReason=runtimeMismatch"
              " readDurationMs=40 readErrorCode=none nativeErrorCode=none peerCountMatches=true identityMatches=true"
              " endpointMatches=true keepaliveMatches=true allowedIpsMatch=false missingRouteCount=1"
              " extraRouteCount=1 missingRoutesHash=" +
                  routesHash("10.9.0.0/16") + " extraRoutesHash=" + routesHash("10.7.0.0/16") +
                  " expectedRoutesHash=" + routesHash("10.0.0.0/24\n10.9.0.0/16") +
                  " actualRoutesHash=" + routesHash("10.0.0.0/24\n10.7.0.0/16") +
                  " verificationScope=configurationOnly backendPeerCount=1 runtimeReadbackAvailable=true"
                  " runtimeMatches=false freshHandshake=false cloudHandshakeObserved=false"
                  " consecutiveProbeSuccesses=0");
}

TEST_F(Diagnostics, AMatchIsNotLoggedUntilFinishAndNothingAfterIt) {
    observedHandshake = kFallbackTime + 5ms;
    diagnostics.beginRead();
    // A match changes the state that runtimeMatches and freshHandshake report but writes nothing
    // by itself.
    diagnostics.observeRead(cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n", 1'700'000'001), true);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(diagnostics.runtimeMatches());
    EXPECT_TRUE(diagnostics.freshHandshake());
    // The first finish writes the closing line and ends the logging. The second reason, the late
    // failure, the further read and the explicit logDetails all leave no trace, so "ready" stands.
    diagnostics.finish("ready");
    diagnostics.finish("failed");
    diagnostics.readFailed(std::make_exception_ptr(std::runtime_error("late")));
    diagnostics.observeRead(std::nullopt, false);
    diagnostics.logDetails(true);
    ASSERT_EQ(lines.size(), 1u);
    const auto fields = lastFields();
    EXPECT_EQ(fields.at("completionReason"), "ready");
    EXPECT_EQ(fields.at("probeSkippedReason"), "configurationOnly");
    EXPECT_EQ(fields.at("allowedIpsMatch"), "true");
    EXPECT_EQ(fields.at("missingRoutesHash"), routesHash(""));
    EXPECT_EQ(fields.at("cloudHandshakeObserved"), "true");
    EXPECT_EQ(fields.at("freshHandshake"), "true");
}

TEST_F(Diagnostics, AnEngineErrorOtherThanZeroIsLoggedAtOnce) {
    diagnostics.observeRead(cloudText("allowed_ip=10.0.0.0/24\nallowed_ip=10.9.0.0/16\n"), true, false);
    EXPECT_TRUE(lines.empty()) << "errno=0 is a normal readback";
    EXPECT_TRUE(diagnostics.runtimeMatches());
    // The blank after the 2 is not part of the code, which is reported as "2".
    diagnostics.observeRead("errno=2 \n", true, false);
    ASSERT_EQ(lines.size(), 1u);
    const auto fields = lastFields();
    EXPECT_EQ(fields.at("readbackStatus"), "nativeError");
    EXPECT_EQ(fields.at("nativeErrorCode"), "2");
    EXPECT_EQ(fields.at("probeSkippedReason"), "nativeError");
    // An error answer holds no peers to compare, so the comparison fields are left out rather than
    // logged as false.
    EXPECT_FALSE(fields.contains("allowedIpsMatch"));
    // The error also takes back the match that the previous read had established.
    EXPECT_FALSE(diagnostics.runtimeMatches());
}

TEST_F(Diagnostics, AnUnchangedLineRepeatsOnlyAfterFiveSecondsAndDurationsDoNotCount) {
    diagnostics.beginRead();
    // Writes the first line, which starts the five seconds: the reads below come 1030, 4999 and
    // 5000 ms after it.
    diagnostics.observeRead(std::nullopt, false);
    clock.advance(1s);
    diagnostics.beginRead();
    clock.advance(30ms);
    diagnostics.observeRead(std::nullopt, false);  // only readDurationMs differs
    EXPECT_EQ(lines.size(), 1u);
    // 1000 + 30 + 3969 = 4999 ms, one short of the limit.
    clock.advance(3969ms);
    diagnostics.observeRead(std::nullopt, false);
    EXPECT_EQ(lines.size(), 1u);
    clock.advance(1ms);  // 5 s since the line was written
    diagnostics.observeRead(std::nullopt, false);
    EXPECT_EQ(lines.size(), 2u);
    // An empty text differs from no text at all: the status becomes "empty", and that change does
    // not wait for the five seconds.
    diagnostics.observeRead("", true);  // a changed value is written at once
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lastFields().at("readbackStatus"), "empty");
}

TEST_F(Diagnostics, KeysKeepTheirPlaceWhileTheComparisonKeysComeAndGo) {
    // Puts the comparison keys in once, so that the next read has something to remove.
    diagnostics.observeRead(cloudText("allowed_ip=10.0.0.0/24\n"), true);
    diagnostics.observeRead(std::nullopt, false);
    const auto withoutComparison = keys(diagnostics.snapshot());
    EXPECT_EQ(std::vector<std::string>(withoutComparison.begin(), withoutComparison.begin() + 7),
              (std::vector<std::string>{"readbackStatus", "pendingOperation", "probeResult", "probeSkippedReason",
                                        "readDurationMs", "readErrorCode", "nativeErrorCode"}));
    // Without a comparison the scope key directly follows the seven leading keys.
    EXPECT_EQ(withoutComparison[7], "verificationScope");
    diagnostics.observeRead(cloudText("allowed_ip=10.0.0.0/24\n"), true);
    const auto withComparison = keys(diagnostics.snapshot());
    // The comparison keys return to their old place instead of being appended. They fill positions
    // 7 to 17, which makes 7 leading, 11 comparison and 7 closing keys, 25 in all.
    EXPECT_EQ(withComparison[7], "peerCountMatches");
    EXPECT_EQ(withComparison[17], "actualRoutesHash");
    EXPECT_EQ(withComparison.size(), 25u);
}

TEST_F(Diagnostics, AFailedReadNamesItsErrorCode) {
    diagnostics.beginRead();
    // A timeout has a status and code of its own; the runtime_error below falls under the general
    // exception.
    diagnostics.readFailed(std::make_exception_ptr(base::TimeoutException(base::Duration(2000))));
    ASSERT_EQ(lines.size(), 1u);
    auto fields = lastFields();
    EXPECT_EQ(fields.at("readbackStatus"), "timeout");
    EXPECT_EQ(fields.at("readErrorCode"), "TIMEOUT");
    EXPECT_EQ(fields.at("runtimeReadbackAvailable"), "false");
    // No time has passed since the first line, but the status and code differ from it, so this
    // failure is written at once.
    diagnostics.readFailed(std::make_exception_ptr(std::runtime_error("other")));
    fields = lastFields();
    EXPECT_EQ(fields.at("readbackStatus"), "exception");
    EXPECT_EQ(fields.at("readErrorCode"), "EXCEPTION");
}

}  // namespace
}  // namespace lumvale
