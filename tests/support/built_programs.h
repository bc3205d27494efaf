#pragma once
// Where the tests find the programs, libraries and fixtures that the build makes
// beside the test program. Kept out of the test sources' compile commands, as
// the folders of source_paths.h are: only this support file names the build
// folder, so every other test object is the same in any checkout.
#include <QString>

#include <filesystem>

namespace test {

QString connectivityProbe();
QString networkProviderProbe();
QString deviceConnectivityProbe();
QString xScreenGrab();
QString interruptStopChild();
QString tunnelEngineStandin();
QString dataPlaneStandin();
QString hostProgram();
QString testApp();
QString testAppWithoutEntry();
QString storageProbe();
std::filesystem::path installerStandin();
// The folder of the signed installer stand-ins and their test root.
std::filesystem::path installerFixtures();

}  // namespace test
