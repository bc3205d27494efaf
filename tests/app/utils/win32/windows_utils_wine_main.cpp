// Tests of the application's Windows-only utilities; cross-compiled and run under Wine.
// Exits non-zero when a check fails.
#include "app/storage/backends/durable_file.h"
#include "app/storage/backends/storage_errors.h"
#include "app/theme/win32/apps_theme_setting.h"
#include "app/utils/desktop_info_platform.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/logan_platform.h"
#include "app/utils/win32/windows_device_info.h"
#include "app/widgets/win32/camera_consent.h"
#include "app/widgets/win32/client_area_animation.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace lumvale;

namespace {

// Raised by check and read at the end of wmain, so one failed check does not keep the later ones
// from running.
int failures = 0;

// Reports and counts but does not stop the caller. Code that depends on the condition has to test
// it again itself.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

// Well-formed UTF-16 must convert exactly, and a surrogate without its partner must be refused,
// not replaced by a substitute character.
void utf16ToUtf8Cases() {
    struct Case {
        std::wstring input;
        const char* expected;  // null: refused
        const char* what;
    };
    const Case cases[] = {
        {L"", "", "empty text"},
        {L"DESKTOP-7Q2", "DESKTOP-7Q2", "ASCII name"},
        {L"B\u00FCro-PC", "B\xC3\xBCro-PC", "two-byte character"},
        {L"\u8FB9\u7F18", "\xE8\xBE\xB9\xE7\xBC\x98", "three-byte characters"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80", "surrogate pair"},
        {std::wstring(1, wchar_t(0xD800)), nullptr, "lone high surrogate"},
        {std::wstring(L"a") + wchar_t(0xDC00), nullptr, "lone low surrogate"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> out = windowsUtf16ToUtf8(c.input);
        // An empty string is a valid result and differs from a refusal: the first row needs a
        // value that is empty, the null rows need no value at all.
        check(c.expected ? (out && *out == c.expected) : !out, c.what);
    }
}

// The desktop applications' camera switch, written where Settings writes it.
void cameraConsentFollowsTheRegistry() {
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam\\NonPackaged";
    // Creates the key or opens the existing one, so the same call serves for the first write and
    // for the overwrite.
    auto write = [&](const wchar_t* value) {
        HKEY handle = nullptr;
        check(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) == ERROR_SUCCESS,
              "consent key created");
        // The size of a REG_SZ value is given in bytes and includes the terminating null: "Deny"
        // is five units, 10 bytes.
        RegSetValueExW(handle, L"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD((std::wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    };
    write(L"Deny");
    check(readCameraConsent() == CameraConsent::denied, "a denied camera reads as denied");
    write(L"Allow");
    check(readCameraConsent() == CameraConsent::allowed, "an allowed camera reads as allowed");
    // Removes the value but keeps the key, so the next check covers a missing value under an
    // existing key.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Value");
    check(readCameraConsent() == CameraConsent::allowed, "no stored consent reads as allowed");
}

// The app mode as Settings stores it, under a key of the tests' own: the host's title-bar
// tests change the real one at the same time.
void appModeFollowsTheRegistry() {
    const wchar_t* key = L"Software\\LumvaleTests\\Personalize";
    // A key left by an interrupted run would spoil the next check, which needs it absent. The
    // result is ignored because a missing key is the normal case.
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    // The reader returns no value when nothing is stored, and appsUseDarkTheme must take that as
    // light.
    check(!readAppsUseLightTheme(key) && !appsUseDarkTheme(readAppsUseLightTheme(key)), "no app mode reads as light");
    HKEY handle = nullptr;
    check(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) == ERROR_SUCCESS,
          "app mode key created");
    const auto writeDword = [&](DWORD value) {
        RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    writeDword(0);
    // An empty optional does not equal 0, so this proves that the zero was read and not merely
    // taken as missing.
    check(readAppsUseLightTheme(key) == 0ul && appsUseDarkTheme(readAppsUseLightTheme(key)), "0 reads as dark");
    writeDword(1);
    check(readAppsUseLightTheme(key) == 1ul && !appsUseDarkTheme(readAppsUseLightTheme(key)), "1 reads as light");
    const wchar_t text[] = L"0";
    // Replaces the number with a text under the same name. As a number 0 means dark, so a reader
    // that ignored the value's type could get this wrong.
    RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    check(!readAppsUseLightTheme(key) && !appsUseDarkTheme(readAppsUseLightTheme(key)), "a text value reads as light");
    RegCloseKey(handle);
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// The expected values depend on the machine, so they are compared with what another system call
// reports, or just held to a plausible range.
void deviceInfoOfThisMachine() {
    std::string error;
    const std::optional<WindowsDeviceInfo> info = readWindowsDeviceInfo(error);
    check(info.has_value(), "readWindowsDeviceInfo succeeds");
    // The checks below dereference info, and check does not stop the function, so a failed read
    // has to leave here.
    if (!info) {
        std::fprintf(stderr, "  error: %s\n", error.c_str());
        return;
    }
    check(!info->computerName.empty(), "computer name is not empty");
    check(info->majorVersion >= 6, "major version is a real Windows version");

    // The NetBIOS name is the host name upper-cased and cut to 15 characters.
    wchar_t netbios[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's capacity with the null, and comes back as the name's length without
    // it.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    check(GetComputerNameW(netbios, &size) != 0, "GetComputerNameW succeeds");
    wchar_t wideName[256] = {};
    // The source length is passed explicitly, so no terminator is written. The zeroed buffer and
    // the limit of 255 out of 256 keep the text terminated.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, info->computerName.data(),
                                               static_cast<int>(info->computerName.size()), wideName, 255);
    // The host name must be at least as long as the NetBIOS name, or the loop would compare past
    // the converted text. For example, "desktop-long-name-1" has 19 characters and its NetBIOS
    // form "DESKTOP-LONG-NA" has 15.
    bool prefix = size > 0 && DWORD(wideLength) >= size;
    // Both sides are upper-cased, so differences in case do not count. The loop ends at the first
    // mismatch because prefix is part of its condition.
    for (DWORD i = 0; prefix && i < size; ++i) prefix = std::towupper(wideName[i]) == std::towupper(netbios[i]);
    check(prefix, "computer name is the host name behind the NetBIOS name");

    const DesktopPlatformInfo platform = readDesktopPlatformInfo();
    check(platform.computerName == info->computerName, "platform info carries the computer name");
    // The platform info holds the numbers as 64-bit signed values, so the device info's are
    // widened before comparing.
    check(platform.majorVersion == std::int64_t(info->majorVersion) &&
              platform.minorVersion == std::int64_t(info->minorVersion) &&
              platform.buildNumber == std::int64_t(info->buildNumber),
          "platform info carries the three version numbers");
    std::printf("computer name %s, version %u.%u.%u\n", info->computerName.c_str(), unsigned(info->majorVersion),
                unsigned(info->minorVersion), unsigned(info->buildNumber));
}

// Binary mode keeps line ends as they are stored. A file that cannot be opened reads as an empty
// string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void durableFileReplacesInOneStep() {
    // The accented letter in the folder's name also puts a non-ASCII path through the write.
    const auto folder = std::filesystem::temp_directory_path() / L"lumvale_durable_\u00E9";
    // Clears what an earlier run may have left, since the files in the folder are counted below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto target = folder / "prefs.json";
    durable_file::writeReplacing(target, "first");
    durable_file::writeReplacing(target, "second");
    check(readAll(target) == "second", "a second replacing write replaces the content");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    // Just prefs.json may remain; a second entry would be a leftover from one of the two writes.
    check(files == 1, "no temporary is left beside the file");
    bool refused = false;
    try {
        // The parent folder "missing" was never created, so the write has nowhere to put its file.
        durable_file::writeReplacing(folder / "missing" / "prefs.json", "x");
    } catch (const StorageFileError&) {
        refused = true;
    }
    check(refused, "a write into a missing folder fails with a storage error");
    std::filesystem::remove_all(folder);
}

void ipAddressTextRoundTrips() {
    const auto v4 = IpAddress::parse("192.168.1.20");
    check(v4 && v4->isIpv4() && v4->toString() == "192.168.1.20", "an IPv4 literal round-trips");
    // Zero groups may be written in several ways; the text that comes back has the longest run
    // shortened to "::". The fe80 prefix makes the address link-local.
    const auto v6 = IpAddress::parse("fe80:0:0::1");
    check(v6 && !v6->isIpv4() && v6->isLinkLocal() && v6->toString() == "fe80::1", "an IPv6 literal is canonical");
    // 256 does not fit in one byte of an IPv4 address, and a host name must not be looked up or
    // accepted.
    check(!IpAddress::parse("256.1.1.1") && !IpAddress::parse("host"), "non-literals are refused");
}

void logFileReplacesItsTarget() {
    const auto folder = std::filesystem::temp_directory_path() / L"lumvale_logan_\u00E9";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto part = folder / L"export_\u00FC.part";
    const auto target = folder / L"export_\u00FC.log";
    // The stream is a temporary and closes at the end of the statement. Both files must be closed
    // before the rename, because Windows refuses to move or replace a file that is open without
    // delete sharing.
    std::ofstream(part, std::ios::binary) << "new";
    std::ofstream(target, std::ios::binary) << "old";
    // The function returns the error text, so no value means success.
    check(!loganReplaceFile(part, target), "a rename over an existing file succeeds");
    check(readAll(target) == "new" && !std::filesystem::exists(part), "the moved file replaces the target");

    // The first call has moved the part file away, so the same call now fails for want of a
    // source.
    const std::optional<std::string> failure = loganReplaceFile(part, target);
    // Read directly after the call, before another system call can overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    check(failure && *failure == "error " + std::to_string(code), "a missing source gives the system's error");
    check(code == ERROR_FILE_NOT_FOUND, "the failed call's error code is kept for the caller");
    check(readAll(target) == "new", "a failed rename leaves the target as it was");
    std::filesystem::remove_all(folder);
}

void logCalendarTimeInUtc() {
    // The second argument selects UTC. tm_year counts from 1900 and tm_mon from 0, so 1970 is 70
    // and January is 0.
    const std::tm epoch = loganCalendarTime(0, true);
    check(epoch.tm_year == 70 && epoch.tm_mon == 0 && epoch.tm_mday == 1 && epoch.tm_hour == 0,
          "the epoch is 1970-01-01 00:00 UTC");
    const std::tm later = loganCalendarTime(1700000000, true);
    check(later.tm_year == 123 && later.tm_mon == 10 && later.tm_mday == 14 && later.tm_hour == 22 &&
              later.tm_min == 13 && later.tm_sec == 20,
          "1700000000 is 2023-11-14 22:13:20 UTC");
    const std::tm local = loganCalendarTime(1700000000, false);
    // Local zones run from 12 hours behind UTC to 14 ahead, so 22:13 on the 14th falls on the 14th
    // or 15th; the range leaves a day to spare.
    check(local.tm_year == 123 && local.tm_mon == 10 && local.tm_mday >= 13 && local.tm_mday <= 15,
          "local time is within a day of UTC");
}

// The animation switch read back after setting it both ways, then restored.
void clientAreaAnimationFollowsTheSwitch() {
    // Kept for the end of the test, because the switch belongs to the whole session and not to
    // this process.
    const std::optional<bool> before = readClientAreaAnimation();
    check(before.has_value(), "SPI_GETCLIENTAREAANIMATION answers");
    for (const bool on : {false, true}) {
        // For this action the new value travels in the pointer argument itself, not in memory it
        // points to. The final 0 keeps the change out of the user's profile and sends no
        // broadcast.
        check(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(on)), 0) != 0,
              "SPI_SETCLIENTAREAANIMATION succeeds");
        check(readClientAreaAnimation() == on, on ? "animations read as on" : "animations read as off");
    }
    // Restores the switch when its first state could be read; without that state there is nothing
    // to put back.
    if (before) SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(*before)), 0);
}

}  // namespace

int wmain() {
    durableFileReplacesInOneStep();
    ipAddressTextRoundTrips();
    logFileReplacesItsTarget();
    logCalendarTimeInUtc();
    utf16ToUtf8Cases();
    deviceInfoOfThisMachine();
    cameraConsentFollowsTheRegistry();
    appModeFollowsTheRegistry();
    clientAreaAnimationFollowsTheSwitch();
    if (failures == 0) std::printf("all Windows utility checks passed\n");
    // The exit code tells success from failure; the number of failed checks is not passed on.
    return failures == 0 ? 0 : 1;
}
