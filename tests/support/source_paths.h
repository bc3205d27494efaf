#pragma once
// Where the tests find the source tree, the build tree and the built icon fonts.
// Kept out of the test sources' compile commands: with the folders in one support
// file, every other test object is the same in any checkout and build folder.
#include <QString>

#include <filesystem>

namespace test {

// `relative` below the source tree's root, e.g. "tests/app/x.json".
QString sourcePath(const QString& relative);
std::filesystem::path sourceFile(const std::filesystem::path& relative);
QString buildDir();
QString iconFontDir();

}  // namespace test
