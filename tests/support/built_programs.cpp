/*
 * Turns the build's macros into the paths that tests ask for, each function returning one macro's
 * value without checking that anything exists there.
 */
#include "tests/support/built_programs.h"

namespace test {

// `QStringLiteral` makes the string at compile time, so the macro must expand to a quoted literal;
// a bare path would not compile.
QString connectivityProbe() { return QStringLiteral(LUMVALE_CONNECTIVITY_PROBE); }
QString networkProviderProbe() { return QStringLiteral(LUMVALE_NETWORK_PROVIDER_PROBE); }
QString deviceConnectivityProbe() { return QStringLiteral(LUMVALE_DEVICE_CONNECTIVITY_PROBE); }
QString xScreenGrab() { return QStringLiteral(LUMVALE_X_SCREEN_GRAB); }
QString interruptStopChild() { return QStringLiteral(LUMVALE_INTERRUPT_STOP_CHILD); }
QString tunnelEngineStandin() { return QStringLiteral(LUMVALE_TUNNEL_ENGINE_STANDIN); }
QString dataPlaneStandin() { return QStringLiteral(LUMVALE_DATA_PLANE_STANDIN); }
QString hostProgram() { return QStringLiteral(LUMVALE_HOST_PROGRAM); }
QString testApp() { return QStringLiteral(LUMVALE_TEST_APP); }
QString testAppWithoutEntry() { return QStringLiteral(LUMVALE_TEST_APP_WITHOUT_ENTRY); }
QString storageProbe() { return QStringLiteral(LUMVALE_STORAGE_PROBE); }
// No `QStringLiteral` here: the literal converts implicitly to `std::filesystem::path`.
std::filesystem::path installerStandin() { return LUMVALE_INSTALLER_STANDIN; }
std::filesystem::path installerFixtures() { return LUMVALE_INSTALLER_FIXTURES; }

}  // namespace test
