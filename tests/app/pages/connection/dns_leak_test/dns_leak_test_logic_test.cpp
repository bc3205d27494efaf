#include "app/pages/connection/dns_leak_test/logic.h"

#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/provider/translation_library_port.h"
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "standins/control_plane/test_pki.h"
#include "standins/dns_leak/dns_leak_service_standin.h"
#include "tests/app/pages/connection/dns_leak_test/fake_dns_leak_connection.h"
#include "tests/app/pages/connection/dns_leak_test/scripted_resolver.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using HubEnums::VpnConnectStatus;
using Answer = ScriptedResolver::Answer;

using FakeConnection = FakeDnsLeakConnection;

// ---- availability ----------------------------------------------------------------

struct AvailabilityRow {
    const char* name;
    // An empty optional means this source reports no status at all, which is different from
    // reporting a disconnected one: a disconnected hub still allows a run, while a disconnected
    // controller does not.
    std::optional<VpnConnectStatus> hub;
    std::optional<NetworkStatus> network;
    bool canRun;
    // True only in rows where canRun is also true. A run with canRun set and this unset lists the
    // resolvers without judging them.
    bool evaluate;
    // The second half of the cache scope, so a result measured in one tunnel state is not reused
    // in another. With network id net-A and the connected segment the scope is
    // "net-A::vpn_connected".
    const char* segment;
};

class DnsLeakAvailability : public testing::TestWithParam<AvailabilityRow> {};

// The hub status wins whenever it is present. HubConnected pairs a connected hub with a
// disconnected controller and still expects a full run, and HubDisconnected pairs the opposite
// values and expects a run without a verdict. The controller's value counts only when the hub's is
// empty.
TEST_P(DnsLeakAvailability, FollowsTheHubElseTheNetworkController) {
    FakeConnection connection;
    connection.hub = GetParam().hub;
    connection.network = GetParam().network;
    EXPECT_EQ(DnsLeakTestAvailability::canRun(connection), GetParam().canRun);
    EXPECT_EQ(DnsLeakTestAvailability::shouldEvaluateVerdict(connection), GetParam().evaluate);
    EXPECT_EQ(DnsLeakTestAvailability::cacheScopeSegment(connection), GetParam().segment);
}

// When neither source has a status the test is allowed and judged, under its own "vpn_unknown"
// segment. Suspended and changing states block the run in both respects, but keep separate
// segments.
INSTANTIATE_TEST_SUITE_P(
    Statuses, DnsLeakAvailability,
    testing::Values(
        AvailabilityRow{"HubConnected", VpnConnectStatus::connected, NetworkStatus::disconnected, true, true,
                        "vpn_connected"},
        AvailabilityRow{"HubDisconnected", VpnConnectStatus::disconnected, NetworkStatus::connected, true, false,
                        "vpn_disconnected"},
        AvailabilityRow{"HubServerDown", VpnConnectStatus::serverDown, std::nullopt, false, false, "vpn_suspended"},
        AvailabilityRow{"HubOutOfData", VpnConnectStatus::outOfData, std::nullopt, false, false, "vpn_suspended"},
        AvailabilityRow{"HubConnecting", VpnConnectStatus::connecting, std::nullopt, false, false, "vpn_changing"},
        AvailabilityRow{"ControllerConnected", std::nullopt, NetworkStatus::connected, true, true, "vpn_connected"},
        AvailabilityRow{"ControllerDisconnected", std::nullopt, NetworkStatus::disconnected, false, false,
                        "vpn_disconnected"},
        AvailabilityRow{"ControllerStopped", std::nullopt, NetworkStatus::stop, false, false, "vpn_changing"},
        AvailabilityRow{"Neither", std::nullopt, std::nullopt, true, true, "vpn_unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the stored record ----------------------------------------------------------------

const base::Clock::WallTime kCompleted{std::chrono::milliseconds(1'765'000'000'000)};

// The baseline that each row below alters in at most one member, so a rejected row can be traced
// to that member. Its completion time equals kCompleted, and the writing test compares against the
// same object, so reader and writer are held to one format.
base::Json validRecord() {
    return base::Json::parse(R"({"schemaVersion": 2, "networkId": "net-A", "cacheScope": "net-A::vpn_connected",
        "vpnState": "vpn_connected", "completedAtMillisecondsSinceEpoch": 1765000000000,
        "finishedAtText": "2025-12-06 05:46", "verdict": "safe", "probeCount": 5, "matchedProbeCount": 5,
        "resolvers": [{"ip": "203.0.113.53", "asn": "64500", "org": null, "country": "NL", "hostname": null}]})");
}

struct RecordRow {
    const char* name;
    const char* key;  // replaced member, or null for none
    // JSON source text, not a plain string: the text 6 becomes a number, while a quoted "5"
    // becomes a JSON string. It is parsed only when key is set, which is why rows without a key
    // can leave it empty, although empty text is not valid JSON.
    const char* value;
    // How long after completion the record is read. A negative age puts the reading clock before
    // the completion time.
    std::chrono::milliseconds age;
    bool valid;
};

class DnsLeakStoredRecord : public testing::TestWithParam<RecordRow> {};

// The reader gets the current time as completion plus age, so no clock is needed. The scope in the
// result must be the one passed in, "scope", and not the "net-A::vpn_connected" written inside the
// record.
TEST_P(DnsLeakStoredRecord, IsReadLenientlyAndKeptForAnHour) {
    base::Json record = validRecord();
    if (GetParam().key) record[GetParam().key] = base::Json::parse(GetParam().value);
    const auto read = DnsLeakRememberedResult::fromRecord(record, "scope", kCompleted + GetParam().age);
    EXPECT_EQ(read.has_value(), GetParam().valid);
    if (read) { EXPECT_EQ(read->cacheScope, "scope"); }
}

// The hour is inclusive: 60 minutes is accepted and 61 is not, and a completion time five hours
// ahead of the clock is accepted too. Numbers written as text are read as numbers, but
// inconsistent values reject the whole record, such as 6 matches out of 5 probes. Resolver entries
// without a usable address do not count, so a list holding only such entries is rejected like a
// null one.
INSTANTIATE_TEST_SUITE_P(
    Records, DnsLeakStoredRecord,
    testing::Values(RecordRow{"Valid", nullptr, "", 59min, true}, RecordRow{"AnHourOld", nullptr, "", 60min, true},
                    RecordRow{"OlderThanAnHour", nullptr, "", 61min, false},
                    RecordRow{"CompletedInTheFuture", nullptr, "", -5h, true},
                    RecordRow{"SchemaOne", "schemaVersion", "1", 0min, false},
                    RecordRow{"SchemaAsText", "schemaVersion", R"("2")", 0min, true},
                    RecordRow{"ProbeCountAsText", "probeCount", R"("5")", 0min, true},
                    RecordRow{"MatchedAboveProbes", "matchedProbeCount", "6", 0min, false},
                    RecordRow{"NoProbes", "probeCount", "0", 0min, false},
                    RecordRow{"VerdictInconclusive", "verdict", R"("inconclusive")", 0min, false},
                    RecordRow{"EmptyFinishedAt", "finishedAtText", R"("")", 0min, false},
                    RecordRow{"TimeAsWord", "completedAtMillisecondsSinceEpoch", R"("soon")", 0min, false},
                    RecordRow{"TimeBeyondTheClock", "completedAtMillisecondsSinceEpoch", "9223372036854775807", 0min,
                              false},
                    RecordRow{"OnlyEmptyAddresses", "resolvers", R"([{"ip": ""}, 7, {"org": "x"}])", 0min, false},
                    RecordRow{"NullResolvers", "resolvers", "null", 0min, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The extra 999 microseconds must vanish, because the record stores whole milliseconds: the
// written time is still 1765000000000. A missing network id is written as an explicit null member.
TEST(DnsLeakStoredRecord, IsWrittenInItsOrder) {
    const DnsLeakRememberedResult result{"net-A::vpn_connected",
                                         kCompleted + 999us,
                                         {DnsLeakIpInfo{"203.0.113.53", "64500", std::nullopt, "NL", std::nullopt}},
                                         "2025-12-06 05:46",
                                         DnsLeakVerdict::safe,
                                         5,
                                         5};
    EXPECT_EQ(result.toRecord("net-A", "vpn_connected"), validRecord());
    EXPECT_TRUE(result.toRecord(std::nullopt, "vpn_unknown")["networkId"].is_null());
}

// ---- the controller against the service stand-in ----------------------------------------

// Members are public: the failure table's rows arrange the fixture.
class DnsLeakLogicTest : public testing::Test {
public:
    // The sink is installed before the controller exists, so its first log line is already
    // captured. The store has to be loaded before a controller uses it. The network id carries
    // spaces on purpose of the scope checks: the tests look records up under "net-A", so they fail
    // if the id is not trimmed.
    void SetUp() override {
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == ConnectionDnsLeakTestLogic::kLogTag) lines.push_back(record.message);
        });
        test::await(networkStore.load());
        standin.setNextToken("tok");
        standin.setProbesJson("3");
        standin.recordResolver("tok", "203.0.113.53");
        connection.hub = VpnConnectStatus::connected;
        connection.networkId = " net-A ";
        logic = makeLogic();
    }
    // The controller goes first, while its log lines still have a live sink to reach. The sink
    // captures this fixture, so the earlier one must be put back before the fixture is destroyed,
    // or later logging would call into a dead object.
    void TearDown() override {
        logic.reset();
        Logan::setSink(std::move(_previousSink));
    }

    // Each call builds a fresh controller over the same store, clock, resolver and connection.
    // Replacing logic with a new one therefore loses what the controller held in memory but keeps
    // the stored records, which is how a restart is imitated.
    std::unique_ptr<ConnectionDnsLeakTestLogic> makeLogic() {
        HttpClient client(HttpBaseOptions{.baseUrl = standin.origin(), .timeouts = {15s, 15s, 15s}});
        return std::make_unique<ConnectionDnsLeakTestLogic>(
            DnsLeakTestLogicServices{std::move(client), resolver, clock, networkStore, connection, texts});
    }
    // Moves the fake clock while waiting, because a run contains timed waits that would otherwise
    // never end.
    void settle(const base::Future<void>& work) { test::settleAdvancing(clock, work); }
    // Each run that reaches the service asks for a token, so this count tells a fresh test from a
    // reused result.
    std::size_t tokenRequests() const {
        return static_cast<std::size_t>(std::count_if(standin.requests().begin(), standin.requests().end(),
                                                      [](const auto& r) { return r.path == "/dnsleak/id"; }));
    }
    std::optional<base::Json> stored(const std::string& scope) { return networkStore.dnsLeakTestCacheFor(scope); }
    // Compares only the start of a line, so a check can leave out a variable tail such as a time
    // or a stack.
    bool logged(const std::string& start) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
    static UpdateServerReply reply(int status, QByteArray body) {
        UpdateServerReply scripted;
        scripted.status = status;
        scripted.body = std::move(body);
        return scripted;
    }

    base::FakeClock clock;
    ScriptedResolver resolver;
    standins::DnsLeakServiceStandin standin{sharedTestAuthority(), "leak.test"};
    quint16 port = standin.listen();
    QTemporaryDir root;
    NetworkStore networkStore{
        std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(root.filePath("preferences.json"))), "dev",
        std::make_shared<EncryptedFileBackend>(root.filePath("sensitive"), StorageCrypto{}, QByteArray(32, '\x21'))};
    FakeConnection connection;
    CurrentLanguage language;
    // The library refers to language and the port refers to library, so these three must stay in
    // this order.
    TranslationLibrary library{language};
    TranslationLibraryPort texts{library};
    std::vector<std::string> lines;
    std::unique_ptr<ConnectionDnsLeakTestLogic> logic;

private:
    Logan::Sink _previousSink;
};

// One stored verdict is followed across two replaced controllers. The advances add up to 59 + 2 =
// 61 minutes, so the second controller finds the record within the hour and the third finds it
// expired. The token count stays at 1 for the reuse and rises to 2 for the new run.
TEST_F(DnsLeakLogicTest, AVerdictIsShownStoredAndReusedForAnHourInItsScope) {
    settle(logic->handleDialogOpened());
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::success);
    EXPECT_EQ(logic->verdict(), DnsLeakVerdict::safe);
    EXPECT_TRUE(logic->verdictEvaluated());
    EXPECT_EQ(logic->probeCount(), 3);
    EXPECT_EQ(logic->matchedProbeCount(), 3);
    ASSERT_EQ(logic->resolvers().size(), 1u);
    EXPECT_EQ(logic->resolvers()[0].ip, "203.0.113.53");
    EXPECT_EQ(logic->finishedAtText(), DnsLeakRememberedResult::formatFinishedAt(clock.now()));
    EXPECT_EQ(resolver.names.size(), 6u);  // three resolver and three marker lookups
    EXPECT_TRUE(logged("DnsLeakTestLogic: run success runId=1 verdict=safe markers=3/3 resolvers=1"));

    // The run's future can complete before the record is visible in the store, so the record is
    // polled for, not read once.
    ASSERT_TRUE(test::runUntil([&] { return stored("net-A::vpn_connected").has_value(); }));
    const base::Json record = *stored("net-A::vpn_connected");
    EXPECT_EQ(record["networkId"], "net-A");
    EXPECT_EQ(record["vpnState"], "vpn_connected");
    EXPECT_EQ(record["verdict"], "safe");

    // A new controller (as after a restart) reuses the stored record for 59 minutes.
    logic = makeLogic();
    clock.advance(59min);
    settle(logic->handleDialogOpened());
    EXPECT_EQ(tokenRequests(), 1u);
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::success);
    EXPECT_TRUE(logic->verdictEvaluated());
    EXPECT_EQ(logic->resolvers().size(), 1u);
    EXPECT_TRUE(logged("DnsLeakTestLogic: reuse cached result completedAt="));

    // After 61 minutes it is deleted and a new test runs.
    logic = makeLogic();
    clock.advance(2min);
    settle(logic->handleDialogOpened());
    EXPECT_EQ(tokenRequests(), 2u);  // the old record was dropped and a new test ran
    EXPECT_TRUE(test::runUntil([&] { return !stored("net-A::vpn_connected").has_value(); }));
}

TEST_F(DnsLeakLogicTest, DisconnectedRunsDetailsOnlyAndAChangedScopeDropsTheOldResult) {
    settle(logic->handleDialogOpened());
    ASSERT_TRUE(test::runUntil([&] { return stored("net-A::vpn_connected").has_value(); }));

    connection.hub = VpnConnectStatus::disconnected;
    resolver.names.clear();
    // Supplies the same token again, so the second run's result request finds the resolver that
    // SetUp recorded for "tok".
    standin.setNextToken("tok");
    settle(logic->handleDialogOpened());
    EXPECT_TRUE(test::runUntil([&] { return !stored("net-A::vpn_connected").has_value(); }));
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::success);
    EXPECT_FALSE(logic->verdictEvaluated());
    EXPECT_EQ(logic->verdict(), DnsLeakVerdict::unknown);
    EXPECT_EQ(logic->resolvers().size(), 1u);
    EXPECT_EQ(resolver.names.size(), 3u);  // no marker lookups
    EXPECT_TRUE(logged("DnsLeakTestLogic: run success runId=2 verdict=details_only markers=skipped resolvers=1"));
    // A run without a verdict is a success on screen but does not count as a reusable result, so
    // nothing may be stored for the disconnected scope either.
    EXPECT_FALSE(logic->hasRecentSuccessfulResult());
    test::runUntil([] { return true; });
    EXPECT_FALSE(stored("net-A::vpn_disconnected").has_value());
}

struct FailureRow {
    const char* name;
    std::function<void(DnsLeakLogicTest&)> arrange;
    DnsLeakTestPhase phase;
    const char* title;
    const char* detail;
};

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class DnsLeakLogicFailures : public DnsLeakLogicTest, public testing::WithParamInterface<FailureRow> {};

// The empty phase also counts as a failure with a title and a detail. Whichever way a run ends
// here, it must leave no resolvers, no reusable result and no stored record.
TEST_P(DnsLeakLogicFailures, EndWithTheirTexts) {
    GetParam().arrange(*this);
    settle(logic->runDnsLeakTest());
    EXPECT_EQ(logic->phase(), GetParam().phase);
    EXPECT_TRUE(logic->hasFailure());
    EXPECT_EQ(logic->failureTitle(), GetParam().title);
    EXPECT_EQ(logic->failureDetail(), GetParam().detail);
    EXPECT_TRUE(logic->resolvers().empty());
    EXPECT_FALSE(logic->hasRecentSuccessfulResult());
    test::runUntil([] { return true; });
    EXPECT_FALSE(stored("net-A::vpn_connected").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DnsLeakLogicFailures,
    testing::Values(
        FailureRow{"BlankToken", [](DnsLeakLogicTest& t) { t.standin.setNextToken("   "); }, DnsLeakTestPhase::failure,
                   "DNS leak test failed", "Please check your network and try again."},
        FailureRow{"ServiceError",
                   [](DnsLeakLogicTest& t) { t.standin.scriptTokenReply(DnsLeakLogicTest::reply(500, "{}")); },
                   DnsLeakTestPhase::failure, "DNS leak test failed", "Please check your network and try again."},
        FailureRow{"ResolverPassBroken",
                   [](DnsLeakLogicTest& t) { t.resolver.answers["2.tok.leak.test"] = Answer{{}, Answer::broken}; },
                   DnsLeakTestPhase::failure, "DNS leak test failed", "Please check your network and try again."},
        FailureRow{"NoResolverFound",
                   [](DnsLeakLogicTest& t) {
                       // The result is requested up to four times, so all four replies must say
                       // not found. With fewer, a later attempt could reach the resolver recorded
                       // in SetUp and the run would succeed.
                       for (int i = 0; i < 4; ++i) {
                           t.standin.scriptResultReply(DnsLeakLogicTest::reply(200, R"({"found": false})"));
                       }
                   },
                   DnsLeakTestPhase::empty, "No DNS resolvers detected",
                   "We could not detect any DNS resolver for this test. Please try again."},
        FailureRow{"TunnelChanging", [](DnsLeakLogicTest& t) { t.connection.hub = VpnConnectStatus::connecting; },
                   DnsLeakTestPhase::failure, "DNS leak test is temporarily unavailable",
                   "Please wait until the connection change is complete and try again."}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank token passes the HTTP step and is refused afterwards, which gives a known error text.
// Error and stack are looked for in the same captured line, and the assertion before the search
// ensures that there is a line to dereference.
TEST_F(DnsLeakLogicTest, FailureLogsOneLineWithTheErrorAndStack) {
    standin.setNextToken(" ");
    settle(logic->runDnsLeakTest());
    ASSERT_TRUE(logged("DnsLeakTestLogic: run failed runId=1 error="));
    const auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("run failed") != l.npos; });
    EXPECT_NE(line->find("DNS leak token or zone is empty"), std::string::npos);
    EXPECT_NE(line->find(" stack="), std::string::npos);
}

// Three silent markers give 0 matches of 3, which says nothing about a leak, so the run ends as
// incomplete and not as leaked. The counts remain readable, and the result endpoint is not
// contacted at all.
TEST_F(DnsLeakLogicTest, EveryMarkerTimingOutIsInconclusive) {
    for (int i = 1; i <= 3; ++i) {
        resolver.answers[DnsLeakTestService::markerProbeName(i, "tok", "leak.test")] = Answer{{}, Answer::silent};
    }
    settle(logic->runDnsLeakTest());
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::failure);
    EXPECT_EQ(logic->verdict(), DnsLeakVerdict::inconclusive);
    EXPECT_EQ(logic->probeCount(), 3);
    EXPECT_EQ(logic->matchedProbeCount(), 0);
    EXPECT_EQ(logic->failureTitle(), "DNS leak test incomplete");
    EXPECT_TRUE(std::none_of(standin.requests().begin(), standin.requests().end(),
                             [](const auto& r) { return r.path.starts_with("/dnsleak/result/"); }));
}

// The second call completes while the first is still running and requests no token of its own.
// Cancelling does not reset the phase, which stays at testing; what matters is that the first run,
// once settled, adds no resolvers, no result and no closing log line.
TEST_F(DnsLeakLogicTest, OneTestAtATimeAndACancelledTestWritesNothingLate) {
    const base::Future<void> first = logic->runDnsLeakTest();
    const base::Future<void> second = logic->runDnsLeakTest();
    EXPECT_TRUE(test::runUntilComplete(second));
    // Closed while the service processes the lookups, before the result arrives.
    ASSERT_TRUE(test::runUntil([&] { return resolver.names.size() == 6; }));
    logic->cancelDnsLeakTest();
    EXPECT_TRUE(logged("DnsLeakTestLogic: cancel requested runId=2"));
    settle(first);
    EXPECT_EQ(tokenRequests(), 1u);
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::testing);
    EXPECT_TRUE(logic->resolvers().empty());
    EXPECT_FALSE(logic->hasRecentSuccessfulResult());
    EXPECT_FALSE(logged("DnsLeakTestLogic: run success"));
    EXPECT_FALSE(logged("DnsLeakTestLogic: run failed"));
}

// Nothing is settled between the call and the checks, so the invalidation must take effect before
// it returns.
TEST_F(DnsLeakLogicTest, AConnectionChangeReplacesTheVerdict) {
    settle(logic->handleDialogOpened());
    ASSERT_TRUE(logic->hasRecentSuccessfulResult());
    logic->invalidateForConnectionChange();
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::failure);
    EXPECT_EQ(logic->failureTitle(), "Connection changed");
    EXPECT_EQ(logic->failureDetail(), "The previous DNS leak result is no longer valid. Please test again.");
    EXPECT_FALSE(logic->hasRecentSuccessfulResult());
}

// The silent first lookup holds the run open while its controller is destroyed. The future must
// still complete afterwards, without the run touching the dead controller or reporting success.
TEST_F(DnsLeakLogicTest, TheControllerMayGoWhileATestWaits) {
    resolver.answers["1.tok.leak.test"] = Answer{{}, Answer::silent};
    const base::Future<void> run = logic->runDnsLeakTest();
    ASSERT_TRUE(test::runUntil([&] { return !resolver.names.empty(); }));
    logic.reset();
    settle(run);
    EXPECT_FALSE(logged("DnsLeakTestLogic: run success"));
}

}  // namespace
}  // namespace lumvale
