// Service control against Wine's service control manager and the stand-in
// service program. These tests share the one tunnel service name: ctest runs
// them one at a time, and each leaves no service behind.
#include "service_setup/win32/failure.h"
#include "service_setup/win32/service_control.h"
#include "service_setup/win32/service_installer.h"
#include "service_setup/win32/service_security.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/recording_service_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <sddl.h>

namespace lumvale::service_setup {
namespace {

using testing::Outcome;

using namespace std::chrono_literals;
using testing::TestFolder;

constexpr wchar_t kSid[] = L"S-1-5-21-7-8-9-1001";
constexpr wchar_t kConfig[] = L"C:\\lumvale_setup_tests\\scm\\conf\\LumvaleMain.conf";

class ServiceScmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FALSE lets the copy replace an existing file. If the copy fails, SetUp ends here and
        // GoogleTest skips the test body, but still runs TearDown.
        ASSERT_TRUE(CopyFileW((testing::ProgramFolder() + L"\\tunnel_service_program.exe").c_str(), program().c_str(),
                              FALSE));
        RemoveTunnelService();
    }
    void TearDown() override {
        // The commands kept by TimingOut are ended first, because they run the program that lies
        // in the folder to be removed.
        for (const HANDLE process : _started) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
        RemoveTunnelService();
    }

    // Uses a manager and clock of its own, so cleaning up does not depend on what a test did with
    // the fixture's. SetUp normally calls it with no service registered, so deletion has to accept
    // an absent one.
    void RemoveTunnelService() {
        SystemServiceManager manager;
        SystemServiceClock clock;
        TunnelServiceControl(manager, clock).DeleteTunnelService(kTunnelServiceName);
    }

    std::wstring program() const { return _folder / L"wireguard_svc.exe"; }
    std::wstring behaviourFile() const { return _folder / L"tunnel_service_program.behaviour"; }
    // Replaces the whole file, so words from an earlier call do not add up. Call it before
    // Install, which runs the program that takes the words.
    void Behave(const std::string& words) { testing::WriteBytes(behaviourFile(), words); }
    void Install() { RunServiceInstaller(VerifiedFile(program()), kConfig, kSid); }

    // Gives 0 for a service that is not registered. Real states start at SERVICE_STOPPED, which is
    // 1, so 0 cannot be mistaken for one and Registered can rely on it.
    DWORD State() {
        const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
        const ServiceHandle service = OpenServiceIfExists(manager, kTunnelServiceName, SERVICE_QUERY_STATUS);
        return service.valid() ? QueryServiceState(service).dwCurrentState : 0;
    }
    bool Registered() { return State() != 0; }

    // The install command's wait, ending as a time-out once the command took
    // its "hang-once" and hangs; the process is kept so the test can see it
    // still runs and end it afterwards. A command ended before it is under way
    // can leave Wine's console host for it running, which holds the test
    // program's output open.
    ProcessWait TimingOut() {
        // Returns a time-out without sitting through the 60000 ms the installer asks for. The
        // lambda captures the fixture, so it must not outlive the test.
        return [this](HANDLE process, DWORD milliseconds) {
            EXPECT_EQ(milliseconds, 60000u);
            EXPECT_TRUE(testing::Eventually([&] { return testing::IsEmptyFile(behaviourFile()); }))
                << "the install command took no word";
            HANDLE kept = nullptr;
            // The handle passed in belongs to the caller, which may close it after the wait. The
            // duplicate stays valid for the test's own check and is closed in TearDown.
            DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS);
            _started.push_back(kept);
            return DWORD{WAIT_TIMEOUT};
        };
    }

    SystemServiceManager manager;
    SystemServiceClock clock;
    // Built from the two members above, so it has to stay declared after them: members are
    // initialised in the order of declaration.
    TunnelServiceControl control{manager, clock};
    std::vector<HANDLE> _started;

private:
    TestFolder _folder{L"scm"};
};

// Goes through the three states a stop can meet: no service, a stopped one and a running one. The
// first call must also not create a registration.
TEST_F(ServiceScmTest, StoppingAnAbsentOrStoppedServiceDoesNothingAndARunningOneIsStopped) {
    control.StopTunnelService(kTunnelServiceName);
    EXPECT_FALSE(Registered());

    Install();
    EXPECT_EQ(State(), DWORD{SERVICE_STOPPED});
    control.StopTunnelService(kTunnelServiceName);
    EXPECT_EQ(State(), DWORD{SERVICE_STOPPED});

    // The second round needs a new registration, because the program reads "leave-running" when
    // Install runs it.
    RemoveTunnelService();
    Behave("leave-running\n");
    Install();
    EXPECT_EQ(State(), DWORD{SERVICE_RUNNING});
    control.StopTunnelService(kTunnelServiceName);
    EXPECT_EQ(State(), DWORD{SERVICE_STOPPED});
}

TEST_F(ServiceScmTest, DeletionStopsAndWaitsUntilTheServiceIsGone) {
    Behave("leave-running\nstop-slowly\n");
    Install();
    control.DeleteTunnelService(kTunnelServiceName);
    // Checked at once, without polling: DeleteTunnelService may return only when the registration
    // is really gone, even though the service is slow to stop.
    EXPECT_FALSE(Registered());
}

// Sleeps for real, but first lets go of a handle the test held.
class ReleasingClock final : public ServiceClock {
public:
    // Keeps a reference to the test's handle, not a copy, so the handle must outlive this clock.
    explicit ReleasingClock(ServiceHandle& held) : _held(held) {}
    std::chrono::milliseconds Now() override { return _system.Now(); }
    void Sleep(std::chrono::milliseconds duration) override {
        ++sleeps;
        // The service control manager keeps a service marked for deletion until its last handle is
        // closed. Letting go here means the service can vanish only after the waiting code has
        // slept once.
        _held.reset();
        _system.Sleep(duration);
    }
    int sleeps = 0;

private:
    ServiceHandle& _held;
    SystemServiceClock _system;
};

// The open handle keeps the service in the marked state, so DeleteTunnelService meets a deletion
// that is already pending. It must take that as success and wait, not fail.
TEST_F(ServiceScmTest, AServiceAlreadyMarkedForDeletionIsAcceptedAndWaitedFor) {
    Install();
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    ServiceHandle held = OpenServiceIfExists(manager, kTunnelServiceName, SERVICE_ALL_ACCESS);
    ASSERT_TRUE(DeleteService(held.get()));

    ReleasingClock releasing(held);
    // The local manager handle hides the fixture's member of the same name, hence this->manager.
    TunnelServiceControl(this->manager, releasing).DeleteTunnelService(kTunnelServiceName);
    // At least one sleep proves that the wait took place. The exact number depends on how fast the
    // service goes away.
    EXPECT_GE(releasing.sleeps, 1);
    EXPECT_FALSE(Registered());
}

TEST_F(ServiceScmTest, AnInstallCommandThatExitsWithOneFails) {
    Behave("exit1\n");
    EXPECT_EQ(Outcome([&] { Install(); }), L"wireguard_svc.exe install failed with exit code 1");
    EXPECT_FALSE(Registered());
}

TEST_F(ServiceScmTest, AnInstallCommandThatDoesNotFinishFailsAndKeepsRunning) {
    Behave("hang-once\n");
    const std::wstring outcome =
        Outcome([&] { RunServiceInstaller(VerifiedFile(program()), kConfig, kSid, TimingOut()); });
    // rfind with position 0 is a starts-with test. The system's error text after the colon is left
    // out of the comparison.
    EXPECT_EQ(outcome.rfind(L"Service helper process did not complete (1460): ", 0), 0u) << outcome;
    ASSERT_EQ(_started.size(), 1u);
    // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means the process has not ended, so the
    // installer gave up on it without killing it.
    EXPECT_EQ(WaitForSingleObject(_started[0], 0), DWORD{WAIT_TIMEOUT});
}

TEST_F(ServiceScmTest, AnArgumentHoldingAQuoteStartsNoProcess) {
    bool waited = false;
    // Would report a successful end if it were called, so the flag shows whether a process was
    // ever started and waited for.
    const ProcessWait wait = [&](HANDLE, DWORD) {
        waited = true;
        return DWORD{WAIT_OBJECT_0};
    };
    // Put between quotes, this text would read as three arguments: C:\x, then /other, then y.conf.
    const std::wstring injected = L"C:\\x\" /other \"y.conf";
    EXPECT_EQ(Outcome([&] { RunServiceInstaller(VerifiedFile(program()), injected, kSid, wait); }),
              L"Refusing unsafe process argument: " + injected);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(Registered());
}

TEST_F(ServiceScmTest, AMatchingServiceGetsDemandStartAndTheExactDacl) {
    Install();
    {
        // The block closes both handles before VerifyInstalledService opens the service itself.
        const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
        const ServiceHandle service = OpenServiceIfExists(manager, kTunnelServiceName, SERVICE_CHANGE_CONFIG);
        // Automatic start is set on purpose, so that the demand start found below can only come
        // from VerifyInstalledService.
        ASSERT_TRUE(ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    testing::RecordingServiceSecurity security;
    VerifyInstalledService(security, program(), kConfig, kSid);

    ASSERT_EQ(security.applied().size(), 1u);
    EXPECT_EQ(security.applied()[0].sddl,
              testing::NormalizedSddl(std::wstring(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;") + kSid + L")"));
    EXPECT_TRUE(security.applied()[0].isProtected);
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    const ServiceHandle service = OpenServiceIfExists(manager, kTunnelServiceName, SERVICE_QUERY_CONFIG);
    const std::vector<BYTE> bytes = QueryServiceConfiguration(service);
    // The structure and the strings it points to lie inside bytes, which must stay alive as long
    // as configuration is used.
    const auto* configuration = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(bytes.data());
    EXPECT_EQ(configuration->dwStartType, DWORD{SERVICE_DEMAND_START});
    EXPECT_EQ(std::wstring(configuration->lpBinaryPathName), BuildServiceBinaryPath(program(), kConfig));
}

// Each round breaks one condition: the first leaves the service running, the second registers
// another command line. One recorded DACL in both rounds shows that the settings are applied
// before the verdict is given.
TEST_F(ServiceScmTest, ARunningServiceOrAnotherConfigurationIsNotExactAfterItsSettingsWereApplied) {
    for (const char* behaviour : {"leave-running\n", "other-binary-path\n"}) {
        SCOPED_TRACE(behaviour);
        // Without this the second round would start with the running service of the first.
        RemoveTunnelService();
        Behave(behaviour);
        Install();
        testing::RecordingServiceSecurity security;
        EXPECT_EQ(Outcome([&] { VerifyInstalledService(security, program(), kConfig, kSid); }),
                  L"Installed tunnel service configuration is not exact.");
        EXPECT_EQ(security.applied().size(), 1u);
    }
}

TEST_F(ServiceScmTest, VerifyingAMissingServiceFails) {
    testing::RecordingServiceSecurity security;
    EXPECT_EQ(Outcome([&] { VerifyInstalledService(security, program(), kConfig, kSid); }),
              L"Tunnel service was not installed.");
}

}  // namespace
}  // namespace lumvale::service_setup
