/*
 * Runs the stop and delete sequences of TunnelServiceControl without a real service or real
 * waiting. ScriptedManager supplies states and errors and logs the access asked for at each open,
 * while FakeClock advances just when Sleep is called, so a twenty-second timeout ends at once. The
 * counts of sleeps, stops and opens then show how often the control asked and how long it waited.
 * The last test covers the service's binary path by itself.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/service_control.h"

#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumvale::service_setup {
namespace {

using testing::Outcome;

using namespace std::chrono_literals;

class FakeClock final : public ServiceClock {
public:
    std::chrono::milliseconds Now() override { return _now; }
    void Sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        _now += duration;
    }
    std::vector<std::chrono::milliseconds> sleeps;

private:
    // Starting above zero exposes code that measures from zero and not from its first reading:
    // twenty seconds of waiting must end at 25000.
    std::chrono::milliseconds _now{5000};
};

// A manager whose one service answers from a script: its states one read
// after another (the last one repeats), the errors of stop and deletion, and
// how many existence checks it stays present after being marked.
class ScriptedManager final : public ServiceManager {
public:
    bool exists = true;
    std::deque<DWORD> states{SERVICE_RUNNING};
    DWORD stopError = ERROR_SUCCESS;
    DWORD deleteError = ERROR_SUCCESS;
    int presentChecksAfterDeletion = 0;  // negative: present for ever
    bool marked = false;
    int stopsSent = 0;
    // Includes the opens that found no service.
    std::vector<DWORD> opens;

    std::unique_ptr<OpenedService> Open(const std::wstring&, DWORD access) override {
        opens.push_back(access);
        if (!exists) {
            return nullptr;
        }
        // Only an open for query status alone counts as an existence check. With 3, the checks see
        // 3, 2 and 1 and still find the service; the fourth sees 0 and makes it vanish. A negative
        // count fails the test before the decrement, so it stays negative and the service stays
        // present.
        if (marked && access == SERVICE_QUERY_STATUS && presentChecksAfterDeletion >= 0 &&
            presentChecksAfterDeletion-- == 0) {
            exists = false;
            return nullptr;
        }
        return std::make_unique<Opened>(*this);
    }

private:
    class Opened final : public OpenedService {
    public:
        explicit Opened(ScriptedManager& manager) : _manager(manager) {}
        DWORD CurrentState() override {
            // states must hold at least one value, since front of an empty deque is undefined.
            const DWORD state = _manager.states.front();
            if (_manager.states.size() > 1) {
                _manager.states.pop_front();
            }
            return state;
        }
        DWORD SendStop() override {
            ++_manager.stopsSent;
            return _manager.stopError;
        }
        DWORD MarkForDeletion() override {
            // Set even when an error is returned, so that a service already marked for deletion
            // can still disappear later.
            _manager.marked = true;
            return _manager.deleteError;
        }

    private:
        // A reference, so changes last from one open to the next; the manager must outlive what it
        // opened.
        ScriptedManager& _manager;
    };
};

TEST(StopTunnelServiceTest, AServiceThatStaysStopPendingFailsAfterExactlyTwentySecondsOfPolling) {
    ScriptedManager manager;
    // The first read finds the service running, which leads to the one stop; every later read
    // repeats stop pending.
    manager.states = {SERVICE_RUNNING, SERVICE_STOP_PENDING};
    FakeClock clock;
    TunnelServiceControl control(manager, clock);

    EXPECT_EQ(Outcome([&] { control.StopTunnelService(L"BrovinWg"); }), L"Tunnel service did not stop within 20 seconds.");
    EXPECT_EQ(manager.stopsSent, 1);
    // 100 sleeps of 200 ms make 20000 ms on top of the starting 5000.
    EXPECT_EQ(clock.Now(), 25000ms);
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(100, 200ms));
    // 0x24 is stop (0x20) with query status (0x4), and a single open serves the whole wait.
    EXPECT_EQ(manager.opens, std::vector<DWORD>{0x24});
}

TEST(StopTunnelServiceTest, AStopPendingServiceIsNotSentAnotherStopAndIsWaitedFor) {
    ScriptedManager manager;
    // The first read settles that no stop is needed. Polling then sees pending twice, sleeping
    // after each, and stopped on the third look, hence two sleeps.
    manager.states = {SERVICE_STOP_PENDING, SERVICE_STOP_PENDING, SERVICE_STOP_PENDING, SERVICE_STOPPED};
    FakeClock clock;
    TunnelServiceControl control(manager, clock);

    control.StopTunnelService(kTunnelServiceName);
    EXPECT_EQ(manager.stopsSent, 0);
    EXPECT_EQ(clock.sleeps.size(), 2u);
}

TEST(StopTunnelServiceTest, ServiceNotActiveIsAcceptedAndOtherRefusalsFail) {
    for (const DWORD error : {DWORD{ERROR_SERVICE_NOT_ACTIVE}, DWORD{ERROR_ACCESS_DENIED}}) {
        ScriptedManager manager;
        // A service may stop by itself between the state read and the stop request. The refusal
        // "not active" then means the goal is reached, and the next read confirms it.
        manager.states = {SERVICE_RUNNING, SERVICE_STOPPED};
        manager.stopError = error;
        FakeClock clock;
        TunnelServiceControl control(manager, clock);
        const std::wstring outcome = Outcome([&] { control.StopTunnelService(L"TolvarWg"); });
        if (error == ERROR_SERVICE_NOT_ACTIVE) {
            EXPECT_EQ(outcome, L"");
        } else {
            // Error 5 is access denied; the system's text after the colon is left out of the
            // comparison.
            EXPECT_EQ(outcome.rfind(L"ControlService failed for TolvarWg (5): ", 0), 0u) << outcome;
        }
    }
}

TEST(DeleteTunnelServiceTest, AServiceStillPresentTwentySecondsAfterDeletionFailsWithItsName) {
    ScriptedManager manager;
    manager.states = {SERVICE_STOPPED};
    // With the service present for ever, the wait can end only through the time limit.
    manager.presentChecksAfterDeletion = -1;
    FakeClock clock;
    TunnelServiceControl control(manager, clock);

    EXPECT_EQ(Outcome([&] { control.DeleteTunnelService(L"Brovin-service"); }),
              L"Service was not deleted within 20 seconds: Brovin-service");
    EXPECT_EQ(clock.Now(), 25000ms);
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(100, 200ms));
}

TEST(DeleteTunnelServiceTest, MarkedForDeleteIsAcceptedAndWaitedForAndOtherRefusalsFail) {
    ScriptedManager manager;
    manager.states = {SERVICE_STOPPED};
    manager.deleteError = ERROR_SERVICE_MARKED_FOR_DELETE;
    manager.presentChecksAfterDeletion = 3;
    FakeClock clock;
    TunnelServiceControl control(manager, clock);
    control.DeleteTunnelService(kTunnelServiceName);
    EXPECT_EQ(clock.sleeps.size(), 3u);
    // One open to stop (0x24), one to delete (0x10000), then four existence checks (4). Three find
    // the service and are followed by a sleep each; the fourth finds nothing.
    EXPECT_EQ(manager.opens, (std::vector<DWORD>{0x24, 0x10000, 4, 4, 4, 4}));

    ScriptedManager refusing;
    // Already stopped, so the access error can come only from the deletion.
    refusing.states = {SERVICE_STOPPED};
    refusing.deleteError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(Outcome([&] { TunnelServiceControl(refusing, clock).DeleteTunnelService(L"BrovinWg"); })
                  .rfind(L"DeleteService failed for BrovinWg (5): ", 0),
              0u);
}

TEST(DeleteTunnelServiceTest, AnAbsentServiceIsLeftAlone) {
    ScriptedManager manager;
    manager.exists = false;
    FakeClock clock;
    TunnelServiceControl(manager, clock).DeleteTunnelService(kTunnelServiceName);
    // Stopping and deleting each try to open the service and find nothing, and no existence check
    // follows.
    EXPECT_EQ(manager.opens, (std::vector<DWORD>{0x24, 0x10000}));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(BinaryPathTest, IsTheQuotedFullProgramThenTheQuotedFullConfiguration) {
    // Forward slashes come out as backslashes. The quotes keep the space in "Program Files" from
    // splitting the program's path when Windows parses it.
    EXPECT_EQ(BuildServiceBinaryPath(L"C:/Program Files/Lumvale/wireguard_svc.exe",
                                     L"C:\\Users\\jo\\AppData\\Local\\Lumvale\\conf\\LumvaleMain.conf"),
              L"\"C:\\Program Files\\Lumvale\\wireguard_svc.exe\" /tunnelservice "
              L"\"C:\\Users\\jo\\AppData\\Local\\Lumvale\\conf\\LumvaleMain.conf\"");
}

}  // namespace
}  // namespace lumvale::service_setup
