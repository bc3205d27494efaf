/*
 * Checks how the server address list is refreshed from a name lookup, first awaited directly and
 * then started in the background. The fake resolver supplies the answer, the fake store records
 * saves, and the shared application data shows which addresses are in use. A refresh first puts a
 * starting list in place, from the store or the configured fallback, and replaces and saves it
 * only when the lookup yields usable addresses. The background tests add a fake clock, because a
 * limit on the waiting time decides what is reported.
 */
#include "app/network/control_plane_endpoint_service.h"

#include "app/network/host_resolver.h"
#include "app/tool/app_global_data.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumvale;

namespace {

using Addresses = std::vector<std::string>;
using Answer = std::function<base::Future<Addresses>()>;

// Each lookup notes the host and then calls answer. A test must set answer first, since calling an
// empty std::function throws.
class FakeResolver final : public HostResolver {
public:
    Addresses askedHosts;
    Answer answer;

    base::Future<Addresses> lookup(std::string host) override {
        askedHosts.push_back(std::move(host));
        return answer();
    }
};

// The lambda holds its own copy, so the same answer can be given to several lookups.
Answer answerNow(Addresses addresses) {
    return [addresses] { return base::Future<Addresses>::value(addresses); };
}
template <class E>
Answer failNow(E error) {
    // The exception keeps its concrete type, which the service needs to tell a failed lookup from
    // other errors.
    return [error] { return base::Future<Addresses>::error(std::make_exception_ptr(error)); };
}
// The list is taken by value because the coroutine outlives the call; a reference could dangle by
// the time the delay is over.
base::Future<Addresses> answerAfterTwoSeconds(Addresses addresses) {
    co_await base::delay(std::chrono::seconds(2));
    co_return addresses;
}

const Addresses kMixedAnswer = {"10.1.2.3", "203.0.113.7", "203.0.113.7", "2001:DB8:0::1"};
const Addresses kPublicOnly = {"203.0.113.7", "2001:db8::1"};
// One or more of each refused sort: loopback, link-local, private, unspecified and multicast
// addresses, and a text that is no address at all.
const Addresses kUnusableAnswer = {"127.0.0.1", "169.254.1.1", "192.168.1.1", "172.20.0.1", "0.0.0.0",
                                   "224.0.0.1", "::1",         "fe80::1",     "ff02::1",    "not-an-address"};

class ControlPlaneEndpointServiceTest : public ::testing::Test {
protected:
    // Environment test: region test2, fallback 198.51.100.4.
    test::ScopedDeployment deployment{test::testDeploymentSettings(), ChannelType::test};
    // The order of these members matters: known refers to the store, and service refers to known
    // and the resolver, so each must be built after what it uses.
    test::FakeAddressStore store;
    FakeResolver resolver;
    AppGlobalData known{store};
    ControlPlaneEndpointService service{known, resolver};
};

TEST_F(ControlPlaneEndpointServiceTest, StoresThePublicAddressesInResolutionOrder) {
    resolver.answer = answerNow(kMixedAnswer);
    test::await(service.refresh());

    EXPECT_EQ(resolver.askedHosts, Addresses{"api-test2.test.invalid"});
    EXPECT_EQ(store.saves, std::vector<Addresses>{kPublicOnly});
    EXPECT_EQ(known.serverIps, kPublicOnly);
    // The current address is the first of the new list.
    EXPECT_EQ(known.lastServerIp, "203.0.113.7");
}

TEST_F(ControlPlaneEndpointServiceTest, WithoutUsableAnswerTheStartingListStays) {
    // The starting list is the stored one if it has entries, otherwise the fallback, otherwise
    // nothing. A failed lookup, an empty answer and one with only refused addresses are alike in
    // leaving it in place.
    const struct {
        Addresses stored;
        std::string fallback;
        Answer answer;
        Addresses known;
        const char* what;
    } cases[] = {
        {{"203.0.113.1", "203.0.113.2"}, "198.51.100.4", failNow(HostLookupException("not found")),
         {"203.0.113.1", "203.0.113.2"}, "stored list, lookup failed"},
        {{}, "198.51.100.4", failNow(HostLookupException("not found")), {"198.51.100.4"}, "fallback, lookup failed"},
        {{}, "", failNow(HostLookupException("not found")), {}, "nothing known, lookup failed"},
        {{}, "198.51.100.4", answerNow(kUnusableAnswer), {"198.51.100.4"}, "only unusable addresses"},
        {{"203.0.113.1"}, "198.51.100.4", answerNow({}), {"203.0.113.1"}, "empty answer"},
    };
    for (const auto& c : cases) {
        DeploymentSettings settings = test::testDeploymentSettings();
        settings.regions[tolvarRegionIndex(TolvarRegion::test2)].fallbackIp = c.fallback;
        DeploymentSettings::install(settings);
        store.stored = c.stored;
        store.saves.clear();
        // This address occurs in none of the cases, so the checks below prove that the refresh
        // replaced the old list even though the lookup brought nothing.
        known.serverIps = {"203.0.113.99"};
        known.lastServerIp = "203.0.113.99";
        resolver.answer = c.answer;

        const base::Future<void> refresh = service.refresh();
        ASSERT_TRUE(test::runUntilComplete(refresh));
        // A HostLookupException ends inside the service, so the refresh itself completes without
        // an error.
        EXPECT_FALSE(refresh.hasError()) << c.what;
        EXPECT_TRUE(store.saves.empty()) << c.what;
        EXPECT_EQ(known.serverIps, c.known) << c.what;
        EXPECT_EQ(known.lastServerIp, c.known.empty() ? "" : c.known.front()) << c.what;
    }
}

TEST_F(ControlPlaneEndpointServiceTest, FailuresOtherThanLookupPropagate) {
    // Only the lookup exception is absorbed; any other type reaches the caller.
    resolver.answer = failNow(std::runtime_error("resolver broke"));
    EXPECT_THROW(test::await(service.refresh()), std::runtime_error);
}

class StartupRefreshTest : public ControlPlaneEndpointServiceTest {
protected:
    base::ScopedFakeClock clock;
    std::vector<std::string> reported;

    void start() {
        // The line is copied into a string because a string_view does not own its text.
        runControlPlaneRefreshInBackground([this] { return service.refresh(); },
                                           [this](std::string_view line) { reported.emplace_back(line); });
    }
};

TEST_F(StartupRefreshTest, SlowRefreshIsReportedAfter800MsAndItsResultStillApplied) {
    // The coroutine is created when the lookup is made, so its two seconds count from that moment
    // on the fake clock.
    resolver.answer = [] { return answerAfterTwoSeconds(kMixedAnswer); };
    start();
    clock->advance(std::chrono::milliseconds(799));
    EXPECT_TRUE(reported.empty());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reported,
              Addresses{"ControlPlaneEndpointService startup refresh ignored: Future not completed within 800 ms"});
    // At the limit the starting list is already in use, here the fallback, but nothing has been
    // saved because the lookup is still running.
    EXPECT_TRUE(store.saves.empty());
    EXPECT_EQ(known.serverIps, Addresses{"198.51.100.4"});

    // 800 + 1200 ms reaches the two seconds of the answer. The limit ends only the waiting, not
    // the refresh, so the late result is still stored, and no second line is reported.
    clock->advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(store.saves, std::vector<Addresses>{kPublicOnly});
    EXPECT_EQ(known.serverIps, kPublicOnly);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(StartupRefreshTest, RefreshWithinTheLimitIsReportedOnlyWhenItFails) {
    resolver.answer = answerNow(kMixedAnswer);
    start();
    // Goes well past 800 ms to show that the limit does not report a refresh that has already
    // finished.
    clock->advance(std::chrono::seconds(5));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(store.saves.size(), 1u);

    resolver.answer = failNow(std::runtime_error("resolver broke"));
    start();
    // A failure is reported at once; the clock does not have to reach the limit.
    clock->flush();
    EXPECT_EQ(reported, Addresses{"ControlPlaneEndpointService startup refresh ignored: resolver broke"});
}

TEST_F(StartupRefreshTest, TheApplicationsRefreshWritesNothingToTheLogFile) {
    std::vector<LoganRecord> written;
    // This sink refers to a local vector, so the previous one is put back before the checks and
    // before the vector goes away.
    const Logan::Sink previous = Logan::setSink([&written](const LoganRecord& record) { written.push_back(record); });
    resolver.answer = [] { return answerAfterTwoSeconds(kMixedAnswer); };

    service.refreshInBackground();
    // Two seconds cover both the moment the limit passes and the arrival of the answer, so a log
    // record from either would be caught.
    clock->advance(std::chrono::seconds(2));
    Logan::setSink(previous);

    EXPECT_TRUE(written.empty());
    EXPECT_EQ(known.serverIps, kPublicOnly);
}

}  // namespace
