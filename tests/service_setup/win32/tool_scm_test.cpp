// The setup tool run as a process under Wine, the way the installer runs it:
// the test build of the tool (recording security layers), a populated
// "C:\Program Files\Lumvale", Wine's service control manager and the
// stand-in service program. These tests share fixed folders and the one
// tunnel service name: ctest runs them one at a time, and each restores the
// prefix afterwards.
#include "service_setup/win32/failure.h"
#include "service_setup/win32/file_verification.h"
#include "service_setup/win32/interactive_user.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/service_control.h"
#include "service_setup/win32/service_installer.h"
#include "service_setup/win32/setup_log.h"
#include "service_setup/win32/text.h"
#include "service_setup/win32/tunnel_service_installation.h"
#include "tests/service_setup/win32/recording_file_security.h"
#include "tests/service_setup/win32/recording_service_security.h"
#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace lumvale::service_setup {
namespace {

using testing::MakeFolders;
using testing::NormalizedSddl;
using testing::ReadBytes;
using testing::TestFolder;
using testing::WriteBytes;

// The other three paths are built from this one when the program starts, so it has to stay first.
const std::wstring kRoot = L"C:\\Program Files\\Lumvale";
const std::wstring kProgram = kRoot + L"\\wireguard_svc.exe";
const std::wstring kTool = kRoot + L"\\lumvale_service_setup.exe";
const std::wstring kWintun = kRoot + L"\\wintun.dll";

// If the process could not be created, exitCode stays 0, but Run has recorded a failure by then.
struct RunResult {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

std::string Utf8(const std::wstring& text) { return Utf8FromWide(text); }

// The seven options, each left out when empty.
struct Options {
    // The first three fields have working values from the start. The sums and the log path are
    // filled in by the fixture's SetUp, once the files exist. A test leaves an option out by
    // clearing its field.
    std::wstring mode = L"install";
    std::wstring serviceExecutable = kProgram;
    std::wstring installRoot = kRoot;
    std::wstring serviceSum;
    std::wstring wintunSum;
    std::wstring helperSum;
    std::wstring logPath;

    std::vector<std::wstring> Arguments() const {
        std::vector<std::wstring> arguments;
        // Pairs each option with the address of its field. The order is fixed and --mode comes
        // first, which AFreshInstallRegistersAndVerifiesTheService relies on when it replaces the
        // first two arguments.
        const std::pair<const wchar_t*, const std::wstring*> pairs[] = {
            {L"--mode", &mode},
            {L"--service-executable", &serviceExecutable},
            {L"--install-root", &installRoot},
            {L"--expected-service-sha256", &serviceSum},
            {L"--expected-wintun-sha256", &wintunSum},
            {L"--expected-helper-sha256", &helperSum},
            {L"--log-path", &logPath}};
        for (const auto& [name, value] : pairs) {
            if (!value->empty()) {
                arguments.push_back(name);
                arguments.push_back(*value);
            }
        }
        return arguments;
    }
};

// Fixture for runs of the whole tool. SetUp restores the prefix, lays out a complete payload and
// fills options so that they describe an install that succeeds; a test then changes one thing and
// calls Run. What the tool did is read from four places: its exit code and streams, the log
// through LogLines, the service through Registered, and the recorded security settings through
// Journal. TearDown ends kept processes and restores the prefix again.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemSessionFacts facts;
        testing::RecordingFileSecurity security;
        PathSecurity paths(security);
        // The user must be known before RestorePrefix, which takes the local data folder to clear
        // from _user.
        _user = ResolveInteractiveUser(facts, paths);
        // Clears what an aborted run left behind. It deletes the whole install root, so it has to
        // come before the payload is laid out.
        RestorePrefix();
        MakeFolders(kRoot + L"\\installer");
        const std::wstring built = testing::ProgramFolder();
        ASSERT_TRUE(CopyFileW((built + L"\\tunnel_service_program.exe").c_str(), kProgram.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((built + L"\\signing_fixtures\\wireguard.dll").c_str(), kWintun.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((built + L"\\lumvale_service_setup_under_test.exe").c_str(), kTool.c_str(), FALSE));
        // The contents do not matter to the tests; the file is there so that a fresh install has a
        // script to protect.
        WriteBytes(kRoot + L"\\installer\\windows_owned_service_setup.ps1", "# setup\n");
        // The tool's process inherits both variables. The journal is where its recording layers
        // write what they applied; the given file is where a test writes the security a service is
        // supposed to have already.
        SetEnvironmentVariableW(L"LUMVALE_SETUP_TEST_JOURNAL", journal().c_str());
        SetEnvironmentVariableW(L"LUMVALE_SETUP_TEST_GIVEN", given().c_str());

        // Computed from the copies just made, so the sums match whatever was built. A test that
        // changes a payload file afterwards has to compute its sum anew.
        options.serviceSum = ComputeFileSha256(kProgram);
        options.wintunSum = ComputeFileSha256(kWintun);
        options.helperSum = ComputeFileSha256(kTool);
        options.logPath = logPath();
    }

    void TearDown() override {
        for (const HANDLE process : _started) {
            TerminateProcess(process, 0);
            // TerminateProcess only starts the ending. Waiting makes sure the process no longer
            // runs the program in the install root when RestorePrefix deletes that folder.
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
        RestorePrefix();
    }

    // Runs before and after each test, so it must cope with services and folders that are not
    // there. Services go first, because their program lies in the install root that is removed
    // next. The user's whole Lumvale folder is removed, not just the configuration file.
    void RestorePrefix() {
        SystemServiceManager manager;
        SystemServiceClock clock;
        TunnelServiceControl control(manager, clock);
        control.DeleteTunnelService(kTunnelServiceName);
        for (const wchar_t* legacy : kLegacyServiceNames) {
            control.DeleteTunnelService(legacy);
        }
        testing::RemoveTree(kRoot);
        testing::RemoveTree(JoinPath(_user.localAppData, L"Lumvale"));
        DeleteFileW(logPath().c_str());
    }

    static std::wstring logPath() {
        wchar_t buffer[MAX_PATH];
        return std::wstring(buffer, GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH)) +
               L"\\Lumvale\\logs\\tool_test.log";
    }
    std::wstring journal() const { return _folder / L"journal.txt"; }
    std::wstring given() const { return _folder / L"given.txt"; }

    // Runs the tool and waits for it. Its streams go to files, not pipes: a
    // process Wine starts on the tool's behalf (its desktop) may keep
    // inherited handles open long after the tool ended.
    RunResult Run(const std::vector<std::wstring>& arguments) {
        // The last field makes the handles inheritable. Both this and the TRUE given to
        // CreateProcessW are needed for the tool to get its streams.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const std::wstring outPath = _folder / L"stdout.txt";
        const std::wstring errPath = _folder / L"stderr.txt";
        RunResult result;
        {
            // CREATE_ALWAYS empties the file, so a second Run in the same test returns only its
            // own output. Sharing for reading and writing lets the file be opened again even while
            // some other process still holds an inherited handle.
            const FileHandle out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &inheritable, CREATE_ALWAYS, 0, nullptr));
            const FileHandle err(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &inheritable, CREATE_ALWAYS, 0, nullptr));
            std::wstring commandLine = L"\"" + kTool + L"\"";
            for (const std::wstring& argument : arguments) {
                // Quotes are added but nothing is escaped, so an argument must not contain a quote
                // or end in a backslash, which would swallow the closing quote.
                commandLine += L" \"" + argument + L"\"";
            }
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = out.get();
            startup.hStdError = err.get();
            PROCESS_INFORMATION process{};
            // A null environment passes on this process's own, including the two variables set in
            // SetUp.
            const BOOL created = CreateProcessW(kTool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                                nullptr, &startup, &process);
            EXPECT_TRUE(created) << GetLastError();
            if (created) {
                // Waits without a limit: a tool that hangs holds up the test here.
                WaitForSingleObject(process.hProcess, INFINITE);
                GetExitCodeProcess(process.hProcess, &result.exitCode);
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
        // Read only after the block above has closed this process's handles to both files.
        result.out = ReadBytes(outPath);
        result.err = ReadBytes(errPath);
        return result;
    }

    // The log's messages, each checked for its time prefix.
    std::vector<std::wstring> LogLines() const {
        // An absent log reads as no bytes and so gives an empty list, not a failure.
        const std::string bytes = ReadBytes(logPath());
        std::vector<std::wstring> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF";
            const std::string line = bytes.substr(start, end - start);
            // Steps over the two bytes of CR LF. When none is found the failure is already
            // recorded, and jumping to the end stops the loop.
            start = end == std::string::npos ? bytes.size() : end + 2;
            // The time prefix takes 24 characters: the date in 0 to 9, T at 10, the time in 11 to
            // 22 and a blank at 23. A line must hold more than that, so an empty message fails.
            EXPECT_GT(line.size(), 24u);
            EXPECT_EQ(line[10], 'T');
            EXPECT_EQ(line[23], ' ');
            std::wstring wide(line.size(), L'\0');
            // UTF-8 text never needs more UTF-16 units than it has bytes, so a buffer of
            // line.size() is large enough. The returned count then trims it.
            wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                                wide.data(), static_cast<int>(wide.size()))));
            // The prefix is plain ASCII, so its 24 bytes are also 24 wide characters and can be
            // cut after the conversion.
            lines.push_back(wide.substr(24));
        }
        return lines;
    }

    // The first log line of a run that got past the checks. Runs refused earlier log only their
    // ERROR line, which is how the tests tell the two apart.
    std::wstring ModeLine(const std::wstring& mode) const {
        return L"Mode=" + mode + L" AppUser=" + _user.appUser + L" SID=" + _user.sid + L" Config=" + _user.configPath;
    }

    // Lies beside the program in the install root, so RestorePrefix removes it too and each test
    // starts without any behaviour words.
    static std::wstring BehaviourFile() { return kRoot + L"\\tunnel_service_program.behaviour"; }
    void Behave(const std::string& words) { WriteBytes(BehaviourFile(), words); }
    void Calm() { DeleteFileW(BehaviourFile().c_str()); }

    // Creates the service directly and not through the program's install command, so a test can
    // choose any command line and start type. The service is not started.
    static void Register(const std::wstring& name, const std::wstring& binaryPath, DWORD startType = SERVICE_DEMAND_START) {
        const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
        const ServiceHandle service(CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                   SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL,
                                                   binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        // Ends only this function: a test that calls Register goes on after the failure is
        // recorded.
        ASSERT_TRUE(service.valid()) << GetLastError();
    }

    struct Registration {
        std::wstring binaryPath;
        DWORD startType;
        DWORD state;
    };
    // Gives nullopt when the service does not exist, which tests use to prove that it was deleted.
    static std::optional<Registration> Registered(const std::wstring& name) {
        const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
        const ServiceHandle service =
            OpenServiceIfExists(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
        if (!service.valid()) {
            return std::nullopt;
        }
        const std::vector<BYTE> bytes = QueryServiceConfiguration(service);
        const auto* configuration = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(bytes.data());
        // The path is copied into a string of its own here, because lpBinaryPathName points into
        // bytes, which is gone after the return.
        return Registration{configuration->lpBinaryPathName, configuration->dwStartType,
                            QueryServiceState(service).dwCurrentState};
    }

    std::wstring ExpectedBinaryPath() const { return BuildServiceBinaryPath(kProgram, _user.configPath); }

public:
    // A prior registration of the tunnel service for another configuration
    // file, automatic start, with an unprotected four-entry DACL.
    std::wstring PriorConfigPath() const { return JoinPath(_user.localAppData, L"Lumvale\\conf\\Prior.conf"); }
    // Public, like PriorConfigPath and folder, because the rows of UntrustedPriorTest call them
    // from outside the fixture. The program is a parameter so that a row can change its place or
    // contents and keep the rest of the command line in the expected form.
    std::wstring PriorBinaryPath(const std::wstring& program) const {
        return L"\"" + program + L"\" /tunnelservice \"" + PriorConfigPath() + L"\"";
    }
    const TestFolder& folder() const { return _folder; }

protected:
    std::wstring PriorSddl() const {
        // Differs from the DACL of a fresh install in two ways: there is no P after D:, and there
        // is a fourth entry for everyone (WD). A restored service can thus be told from a newly
        // secured one.
        return L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;" + _user.sid + L")(A;;0x4;;;WD)";
    }
    // Counts as trusted because it runs the payload's own program in the install root, with
    // matching sum and quoted command line. The rows of UntrustedPriorTest each break one of these
    // points.
    void RegisterTrustedPrior() {
        Register(kTunnelServiceName, PriorBinaryPath(kProgram), SERVICE_AUTO_START);
        // One line with three fields separated by tabs: the kind, the service's name and its SDDL.
        // The tool's recording layer gives this back as the service's existing security.
        WriteBytes(given(), Utf8(L"service\t" + std::wstring(kTunnelServiceName) + L"\t" + PriorSddl() + L"\n"));
    }

    // Keeps the entries of one kind in the order they were written, so back() is the last setting
    // applied. Field 0 is the kind, 1 the path or name and 2 the SDDL; service entries have a
    // fourth field, "1" for a protected DACL and "0" for an unprotected one.
    std::vector<std::vector<std::wstring>> Journal(const std::wstring& kind) const {
        std::vector<std::vector<std::wstring>> entries;
        for (const auto& line : testing::ReadJournal(journal())) {
            if (!line.empty() && line[0] == kind) {
                entries.push_back(line);
            }
        }
        return entries;
    }
    std::optional<std::wstring> FileSddlApplied(const std::wstring& path) const {
        std::optional<std::wstring> sddl;
        for (const auto& entry : Journal(L"file")) {
            if (entry.size() == 3 && entry[1] == path) {
                // Later entries overwrite earlier ones, so the result is the last SDDL applied to
                // the path, or nullopt if there was none.
                sddl = entry[2];
            }
        }
        return sddl;
    }

    Options options;
    InteractiveUser _user;
    std::vector<HANDLE> _started;
    TestFolder _folder{L"tool"};
};

TEST_F(ToolTest, NoArgumentsReportMissingModeOnStandardErrorOnly) {
    const RunResult result = Run({});
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Missing required argument --mode\r\n");
    // The error comes before any log path is known, so standard error is its only trace.
    EXPECT_FALSE(testing::Exists(logPath()));
}

TEST_F(ToolTest, MalformedCommandLinesAreRefused) {
    // A name without a value, a name without dashes, and a complete pair followed by a stray word.
    const std::vector<std::wstring> malformed[] = {{L"--mode"}, {L"mode", L"install"}, {L"--mode", L"install", L"x"}};
    for (const auto& arguments : malformed) {
        const RunResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 1u);
        EXPECT_EQ(result.err, "Invalid command line.\r\n");
    }
}

TEST_F(ToolTest, SumsAreCheckedBeforeTheLogPathIsRead) {
    // The member pointer says which of the three sums the row spoils, so one loop can cover them
    // all.
    struct Row {
        std::wstring Options::*sum;
        std::wstring value;
        const char* option;
    };
    // One digit too few, one too many, and 64 characters of which the last, G, is not a
    // hexadecimal digit.
    const Row rows[] = {{&Options::serviceSum, std::wstring(63, L'a'), "expected-service-sha256"},
                        {&Options::wintunSum, std::wstring(65, L'a'), "expected-wintun-sha256"},
                        {&Options::helperSum, std::wstring(63, L'a') + L"G", "expected-helper-sha256"}};
    for (const Row& row : rows) {
        Options bad = options;
        bad.*row.sum = row.value;
        // Two things are wrong now. That the sum is named and not the log path shows which is
        // checked first.
        bad.logPath.clear();
        const RunResult result = Run(bad.Arguments());
        EXPECT_EQ(result.err, std::string("Invalid SHA256 argument --") + row.option + "\r\n");
    }
    // With good sums the same empty log path is reported, so the loop above did hide a second
    // error.
    Options noLog = options;
    noLog.logPath.clear();
    const RunResult result = Run(noLog.Arguments());
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.err, "Missing required argument --log-path\r\n");
    EXPECT_FALSE(testing::Exists(logPath()));
}

// Both the sum and the install root are wrong, and the message tells which is checked first. The
// sum used is well formed but belongs to the service program, so it passes the format check and
// fails the comparison.
TEST_F(ToolTest, AWrongToolSumFailsBeforeTheInstallRootIsChecked) {
    Options wrong = options;
    wrong.helperSum = options.serviceSum;
    wrong.installRoot = L"C:\\Elsewhere\\Lumvale";
    const RunResult result = Run(wrong.Arguments());
    // The expected value is the one given on the command line; the other is the tool's real sum.
    const std::wstring message = L"SHA256 mismatch for " + kTool + L": expected " + options.serviceSum + L", got " +
                                 options.helperSum;
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.err, Utf8(message) + "\r\n");
    // The failure is in the log as well, so the log is opened before the tool's sum is compared.
    EXPECT_EQ(LogLines(), std::vector<std::wstring>{L"ERROR: " + message});
}

TEST_F(ToolTest, AnUnknownModeIsRefusedAfterTheChecksAndTheLog) {
    Options unknown = options;
    unknown.mode = L"Repair";
    const RunResult result = Run(unknown.Arguments());
    // The mode is reported in small letters although "Repair" was given: it is lowered before it
    // is compared.
    EXPECT_EQ(result.err, "Unsupported mode: repair\r\n");
    EXPECT_EQ(LogLines(), std::vector<std::wstring>{L"ERROR: Unsupported mode: repair"});
    // No security was applied to the install root, so an unknown mode is refused before the
    // payload is touched.
    EXPECT_FALSE(FileSddlApplied(kRoot).has_value());
}

TEST_F(ToolTest, ANonStandardRootIsRefusedWhetherItExistsOrNot) {
    // The first root exists and the second is never made. Both must get the same message, so the
    // refusal rests on the path alone.
    MakeFolders(_folder / L"Lumvale");
    for (const std::wstring& root : {_folder / L"Lumvale", std::wstring(L"C:\\Program Files (x86)\\Lumvale")}) {
        Options other = options;
        other.installRoot = root;
        const RunResult result = Run(other.Arguments());
        EXPECT_EQ(result.err, Utf8(L"Refusing non-standard privileged install root: " + root) + "\r\n");
    }
}

TEST_F(ToolTest, AFreshInstallRegistersAndVerifiesTheService) {
    // Capitals in names and mode, and a repeated name whose last value counts.
    std::vector<std::wstring> arguments = options.Arguments();
    // Positions 0 and 1 hold --mode and its value. They become an uninstall that the INSTALL added
    // at the end has to override; an uninstall would leave no service and log other lines.
    arguments[0] = L"--MODE";
    arguments[1] = L"uninstall";
    arguments.insert(arguments.end(), {L"--Mode", L"INSTALL"});
    const RunResult result = Run(arguments);

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{ModeLine(L"install"), L"Ensure: tunnel service registered and verified.",
                                                     L"Mode=install completed successfully."}));
    const std::optional<Registration> service = Registered(kTunnelServiceName);
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->binaryPath, ExpectedBinaryPath());
    EXPECT_EQ(service->startType, DWORD{SERVICE_DEMAND_START});
    EXPECT_EQ(service->state, DWORD{SERVICE_STOPPED});
    EXPECT_TRUE(GetFileAttributesW(ParentPath(_user.configPath).c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    // Folders are expected to get the SDDL made with true and files the one made with false.
    EXPECT_EQ(FileSddlApplied(kRoot), NormalizedSddl(ApplicationTreeSddl(true)));
    EXPECT_EQ(FileSddlApplied(kRoot + L"\\installer"), NormalizedSddl(ApplicationTreeSddl(true)));
    EXPECT_EQ(FileSddlApplied(kWintun), NormalizedSddl(ApplicationTreeSddl(false)));
    EXPECT_EQ(FileSddlApplied(kRoot + L"\\installer\\windows_owned_service_setup.ps1"),
              NormalizedSddl(ApplicationTreeSddl(false)));
    // This script was not laid out in SetUp. The run succeeds all the same and records nothing for
    // it, so a script may be absent, while the installer folder itself may not.
    EXPECT_FALSE(FileSddlApplied(kRoot + L"\\installer\\windows_owned_service_common.ps1").has_value());
    const auto services = Journal(L"service");
    ASSERT_EQ(services.size(), 1u);
    // The last field is "1" because the DACL is protected, as the P after D: says.
    EXPECT_EQ(services[0], (std::vector<std::wstring>{L"service", kTunnelServiceName,
                                                      NormalizedSddl(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;" +
                                                                     _user.sid + L")"),
                                                      L"1"}));
}

// Installs the service in process first, with the same program, configuration and user as the tool
// will use. The run must recognise it, stop it and only renew its settings.
TEST_F(ToolTest, AMatchingRunningServiceIsStoppedAndKeptWithoutRunningTheInstallCommand) {
    Behave("leave-running\n");
    RunServiceInstaller(VerifiedFile(kProgram), _user.configPath, _user.sid);
    ASSERT_EQ(Registered(kTunnelServiceName)->state, DWORD{SERVICE_RUNNING});
    Behave("exit1\n");  // the install command would fail if it ran
    options.wintunSum = ComputeFileSha256(kWintun);

    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{ModeLine(L"install"),
                                                     L"Ensure: existing service already matches the trusted payload.",
                                                     L"Mode=install completed successfully."}));
    // Found running before the run, so it was the tool that stopped it.
    EXPECT_EQ(Registered(kTunnelServiceName)->state, DWORD{SERVICE_STOPPED});
    // The service's DACL is applied even though the registration is kept.
    EXPECT_EQ(Journal(L"service").size(), 1u);
}

TEST_F(ToolTest, ATrustedPriorServiceIsRestoredWhenTheNewRegistrationFails) {
    RegisterTrustedPrior();
    // The word works once: the new registration's install command takes it and fails, and the
    // rollback's command finds it gone and succeeds.
    Behave("exit1-once\n");
    const RunResult result = Run(options.Arguments());

    EXPECT_EQ(result.exitCode, 1u);
    // A successful rollback does not hide the first failure: the run still ends with 1 and reports
    // it.
    EXPECT_EQ(result.err, "wireguard_svc.exe install failed with exit code 1\r\n");
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{ModeLine(L"install"),
                                                     L"Ensure: trusted prior service restored after failure.",
                                                     L"ERROR: wireguard_svc.exe install failed with exit code 1"}));
    const std::optional<Registration> service = Registered(kTunnelServiceName);
    ASSERT_TRUE(service.has_value());
    // The configuration file and the automatic start are the prior ones, so this is not a new
    // registration that happened to succeed.
    EXPECT_EQ(service->binaryPath, PriorBinaryPath(kProgram));
    EXPECT_EQ(service->startType, DWORD{SERVICE_AUTO_START});
    const auto services = Journal(L"service");
    ASSERT_FALSE(services.empty());
    // Only the last entry counts, since others may come before it. It must be the prior SDDL, with
    // "0" for unprotected.
    EXPECT_EQ(services.back(),
              (std::vector<std::wstring>{L"service", kTunnelServiceName, NormalizedSddl(PriorSddl()), L"0"}));
}

TEST_F(ToolTest, AFailedRollbackReportsBothFailures) {
    RegisterTrustedPrior();
    // Without "-once" the word stays in force, so both the new registration and the rollback fail.
    // The message joins the two, the original failure first.
    Behave("exit1\n");
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.err,
              "wireguard_svc.exe install failed with exit code 1 Trusted service rollback also failed: "
              "wireguard_svc.exe install failed with exit code 1\r\n");
}

struct UntrustedPrior {
    const char* name;
    // A function and not a ready string, because the path depends on the user and the folder,
    // which are known only once the fixture is set up.
    std::wstring (*binaryPath)(const ToolTest& test);
    // Makes GoogleTest show the row's name instead of the bytes of the structure.
    friend void PrintTo(const UntrustedPrior& row, std::ostream* out) { *out << row.name; }
};

class UntrustedPriorTest : public ToolTest, public ::testing::WithParamInterface<UntrustedPrior> {};

// The install command fails each time here. Had a rollback been tried, it would have failed too
// and added its own text to the message, as in AFailedRollbackReportsBothFailures; the plain
// message shows that none was.
TEST_P(UntrustedPriorTest, IsDeletedAndNotRestoredWhenTheNewRegistrationFails) {
    Register(kTunnelServiceName, GetParam().binaryPath(*this), SERVICE_AUTO_START);
    Behave("exit1\n");
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.err, "wireguard_svc.exe install failed with exit code 1\r\n");
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{ModeLine(L"install"),
                                                     L"ERROR: wireguard_svc.exe install failed with exit code 1"}));
    EXPECT_FALSE(Registered(kTunnelServiceName).has_value());
}

// The prior program, copied where the row needs it.
std::wstring CopiedProgram(const std::wstring& path, const std::string& appended = "") {
    MakeFolders(ParentPath(path));
    // Appending bytes gives the copy another sum; with nothing appended it is identical to the
    // payload's program. It must be called after SetUp has placed kProgram.
    WriteBytes(path, ReadBytes(kProgram) + appended);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Priors, UntrustedPriorTest,
    ::testing::Values(
        UntrustedPrior{"OutsideTheInstallFolder",
                       [](const ToolTest& t) {
                           // The same bytes in a folder of the test: only the place is wrong.
                           return t.PriorBinaryPath(CopiedProgram(t.folder() / L"wireguard_svc.exe"));
                       }},
        UntrustedPrior{"InASubfolder",
                       [](const ToolTest& t) {
                           // Being somewhere below the install root is not enough; the program has
                           // to lie directly in it.
                           return t.PriorBinaryPath(CopiedProgram(kRoot + L"\\old\\wireguard_svc.exe"));
                       }},
        UntrustedPrior{"WithAnotherSum",
                       [](const ToolTest& t) {
                           // Here the place is right and the seven added bytes change the sum.
                           return t.PriorBinaryPath(CopiedProgram(kRoot + L"\\wireguard_svc_old.exe", "changed"));
                       }},
        UntrustedPrior{"WithoutQuotes",
                       [](const ToolTest& t) {
                           // The right program and configuration, but without the quotes that
                           // PriorBinaryPath puts around them.
                           return kProgram + L" /tunnelservice " + t.PriorConfigPath();
                       }},
        // A quote in the configuration path would add arguments to the command line.
        UntrustedPrior{"WithAQuoteInTheConfigurationPath",
                       [](const ToolTest&) {
                           return L"\"" + kProgram + L"\" /tunnelservice \"C:\\x\" /evil \"C:\\y.conf\"";
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// A service program given outside the install root, and the full path the refusal names.
struct OutsideProgram {
    const char* name;
    std::wstring given;
    // Same as given except where given holds "..": kRoot\..\wireguard_svc.exe is refused as
    // C:\Program Files\wireguard_svc.exe, so the tool resolves the path before it judges it.
    std::wstring refused;
    friend void PrintTo(const OutsideProgram& row, std::ostream* out) { *out << row.name; }
};

class OutsideProgramTest : public ToolTest, public ::testing::WithParamInterface<OutsideProgram> {};

TEST_P(OutsideProgramTest, IsRefusedBeforeAnythingIsWritten) {
    const OutsideProgram& row = GetParam();
    // The payload's own program, where the row places it when that drive is
    // there: only its place is wrong.
    const bool placed = row.refused.rfind(L"C:\\", 0) == 0;
    // True for paths on drive C. The row on drive D places no file and must still get the same
    // refusal, not an error about a file that cannot be opened.
    if (placed) {
        CopiedProgram(row.refused);
    }
    // Gives the run something to damage, so that the checks at the end can show it was left alone.
    RegisterTrustedPrior();
    Options outside = options;
    outside.serviceExecutable = row.given;
    const RunResult result = Run(outside.Arguments());
    if (placed) {
        // RestorePrefix does not reach the places outside the install root. The copy is removed
        // before the first ASSERT, which could end the test early.
        DeleteFileW(row.refused.c_str());
        RemoveDirectoryW(ParentPath(row.refused).c_str());  // only the folder the row made is empty
    }

    const std::wstring message = L"Refusing service executable outside the install root: " + row.refused;
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.err, Utf8(message) + "\r\n");
    EXPECT_EQ(LogLines(), std::vector<std::wstring>{L"ERROR: " + message});
    // Nothing but the log and its protected folders was written, and the
    // prior registration is as it was.
    const std::wstring logFolders = ParentPath(ParentPath(logPath()));
    for (const auto& entry : Journal(L"file")) {
        // Compares only the beginning of each path, so the folder, its subfolder and the log file
        // all pass.
        EXPECT_TRUE(EqualsIgnoringCase(entry[1].substr(0, logFolders.size()), logFolders)) << entry[1];
    }
    const std::optional<Registration> service = Registered(kTunnelServiceName);
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->binaryPath, PriorBinaryPath(kProgram));
    EXPECT_EQ(service->startType, DWORD{SERVICE_AUTO_START});
}

INSTANTIATE_TEST_SUITE_P(
    Places, OutsideProgramTest,
    ::testing::Values(
        // Any user may make a folder here and, after the run, replace the program.
        OutsideProgram{"InAPublicFolder", L"C:\\users\\Public\\dl\\wireguard_svc.exe",
                       L"C:\\users\\Public\\dl\\wireguard_svc.exe"},
        OutsideProgram{"InASubfolderOfTheRoot", kRoot + L"\\dl\\wireguard_svc.exe", kRoot + L"\\dl\\wireguard_svc.exe"},
        OutsideProgram{"BesideTheRootThroughDotDot", kRoot + L"\\..\\wireguard_svc.exe",
                       L"C:\\Program Files\\wireguard_svc.exe"},
        OutsideProgram{"InTheStandardRootOfAnotherDrive", L"D:\\Program Files\\Lumvale\\wireguard_svc.exe",
                       L"D:\\Program Files\\Lumvale\\wireguard_svc.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The root compared as the trust rule compares: a full path, A to Z in any case.
TEST_F(ToolTest, AProgramInTheRootIsAcceptedHoweverItsPathIsSpelled) {
    // Prepare is enough here, since the place of the program is checked in this mode too and
    // nothing has to be registered.
    options.mode = L"prepare";
    // The folder dl is not created, so the ".." has to be resolved from the text of the path and
    // not by walking the folders.
    options.serviceExecutable = L"c:\\PROGRAM FILES\\lumvale\\dl\\..\\wireguard_svc.exe";
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(LogLines().back(), L"Mode=prepare completed successfully.");
}

TEST_F(ToolTest, WithoutAnInstallerFolderTheRunFailsWhereItsSecurityIsSet) {
    // SetUp made this folder; without it the first thing to fail is the setting of its security.
    testing::RemoveTree(kRoot + L"\\installer");
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.exitCode, 1u);
    // The message is compared up to the bracket; the error number and the system's text that
    // follow are left open.
    EXPECT_EQ(result.err.rfind(Utf8(L"SetFileSecurityW failed for " + kRoot + L"\\installer ("), 0), 0u) << result.err;
}

TEST_F(ToolTest, APayloadFileSomeoneMayWriteFailsTheRunBeforeAnythingIsRegistered) {
    // Stays open during the whole run. It shares reading and writing itself, so the clash comes
    // from the way the tool opens the file.
    const FileHandle writer(
        CreateFileW(kWintun.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.valid());
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.err.rfind(Utf8(L"Unable to open " + kWintun + L" (32): "), 0), 0u) << result.err;
    // The payload is checked before the service is created, so a failure here leaves nothing to
    // roll back.
    EXPECT_FALSE(Registered(kTunnelServiceName).has_value());
}

TEST_F(ToolTest, ADirectorySymlinkForTheConfigurationFolderFailsTheRun) {
    MakeFolders(_folder / L"target");
    const std::wstring link = JoinPath(_user.localAppData, L"Lumvale");
    // Takes the place of the user's Lumvale folder, which RestorePrefix has removed in SetUp. In
    // TearDown only the link is removed there; the target goes with the test's folder.
    testing::MakeDirectorySymlink(link, _folder / L"target");
    const RunResult result = Run(options.Arguments());
    EXPECT_EQ(result.err, Utf8(L"Refusing reparse point in privileged path: " + link) + "\r\n");
    // Nothing was created through the link: the refusal came before the conf folder was made.
    EXPECT_FALSE(testing::Exists(_folder / L"target\\conf"));
    EXPECT_FALSE(Registered(kTunnelServiceName).has_value());
}

TEST_F(ToolTest, PrepareStopsAndKeepsTheServiceAndDeletesTheLegacyServices) {
    Behave("leave-running\n");
    RunServiceInstaller(VerifiedFile(kProgram), _user.configPath, _user.sid);
    // The word was needed only for the installation above; the tool's run starts without any.
    Calm();
    for (const wchar_t* legacy : kLegacyServiceNames) {
        Register(legacy, L"\"" + kProgram + L"\" /legacy");
    }
    options.mode = L"prepare";
    const RunResult result = Run(options.Arguments());

    EXPECT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_EQ(LogLines(), (std::vector<std::wstring>{ModeLine(L"prepare"), L"Prepare: fixed tunnel service stopped and preserved.",
                                                     L"Mode=prepare completed successfully."}));
    // Still registered, only stopped: the -> relies on the service being there.
    EXPECT_EQ(Registered(kTunnelServiceName)->state, DWORD{SERVICE_STOPPED});
    for (const wchar_t* legacy : kLegacyServiceNames) {
        EXPECT_FALSE(Registered(legacy).has_value());
    }
}

TEST_F(ToolTest, UninstallRemovesEveryServiceAndLeavesTheConfigurationAlone) {
    // Puts the current service and all legacy ones in place, so that each of them has something to
    // lose.
    RunServiceInstaller(VerifiedFile(kProgram), _user.configPath, _user.sid);
    for (const wchar_t* legacy : kLegacyServiceNames) {
        Register(legacy, L"\"" + kProgram + L"\" /legacy");
    }
    MakeFolders(ParentPath(_user.configPath));
    // Stands for the user's own settings. The comparison at the end needs known contents.
    WriteBytes(_user.configPath, "[Interface]\n");
    options.mode = L"uninstall";
    const RunResult result = Run(options.Arguments());

    EXPECT_EQ(result.exitCode, 0u) << result.err;
    // The line at index 0 is the mode line, so this is the first thing the uninstall itself
    // reports.
    EXPECT_EQ(LogLines()[1], L"Per-user LocalAppData cleanup intentionally omitted from the elevated service flow.");
    EXPECT_FALSE(Registered(kTunnelServiceName).has_value());
    for (const wchar_t* legacy : kLegacyServiceNames) {
        EXPECT_FALSE(Registered(legacy).has_value());
    }
    EXPECT_EQ(ReadBytes(_user.configPath), "[Interface]\n");
}

// Calls the installation code in process and not through the tool, because only so can the wait be
// replaced. The first install command is reported as timed out while it still runs, and the
// rollback's command is waited for in earnest.
TEST_F(ToolTest, AHungInstallCommandRollsBackToTheTrustedPrior) {
    Register(kTunnelServiceName, PriorBinaryPath(kProgram), SERVICE_AUTO_START);
    Behave("hang-once\n");
    testing::RecordingFileSecurity fileSecurity;
    // Gives the install root a recorded owner, the administrators, and entries for SYSTEM and
    // administrators only, in place of what Wine would report.
    fileSecurity.Give(kRoot, L"O:BAD:(A;;FA;;;SY)(A;;FA;;;BA)");
    PathSecurity paths(fileSecurity);
    testing::RecordingServiceSecurity serviceSecurity;
    // Does the work that the given file does for the tool's process: it supplies the DACL to be
    // restored.
    serviceSecurity.Give(kTunnelServiceName, PriorSddl());
    SystemServiceManager manager;
    SystemServiceClock clock;
    TunnelServiceControl control(manager, clock);
    // Never opened. Lines written to it go nowhere, so this test checks no log text.
    SetupLog closedLog(paths);
    int waits = 0;
    const ProcessWait wait = [&](HANDLE process, DWORD milliseconds) {
        // The count is raised after the comparison: the first call sees 0 and goes on below, later
        // calls see 1 or more and wait for real.
        if (waits++ > 0) {
            return WaitForSingleObject(process, milliseconds);
        }
        // The first command's time-out, once it took "hang-once": the
        // rollback's command, started next, must not find the word first.
        EXPECT_TRUE(testing::Eventually([] { return testing::IsEmptyFile(BehaviourFile()); }))
            << "the install command took no word";
        HANDLE kept = nullptr;
        // The installer's own handle may be closed once it gives up. TearDown uses this copy to
        // end the hung command before the install root is removed.
        DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS);
        _started.push_back(kept);
        // The braces give DWORD, the type WaitForSingleObject returns above; a lambda without a
        // stated return type needs both returns to agree.
        return DWORD{WAIT_TIMEOUT};
    };
    TunnelServiceInstallation installation(paths, serviceSecurity, control, closedLog, wait);

    const std::wstring outcome = testing::Outcome([&] {
        installation.EnsureTunnelService(VerifiedFile(kProgram), _user.configPath, _user.sid, options.serviceSum);
    });
    // The time-out is reported without an added rollback text, so the rollback succeeded.
    EXPECT_EQ(outcome.rfind(L"Service helper process did not complete (1460): ", 0), 0u);
    // One wait for the command that hung and one for the rollback's; a retry would add a third.
    EXPECT_EQ(waits, 2);
    const std::optional<Registration> service = Registered(kTunnelServiceName);
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->binaryPath, PriorBinaryPath(kProgram));
    EXPECT_EQ(service->startType, DWORD{SERVICE_AUTO_START});
    // Only the restored service got a DACL, because the new registration failed before it reached
    // that step. The DACL is unprotected, like the one in PriorSddl.
    ASSERT_EQ(serviceSecurity.applied().size(), 1u);
    EXPECT_FALSE(serviceSecurity.applied()[0].isProtected);
}

}  // namespace
}  // namespace lumvale::service_setup
