/*
 * Builds paths from folder macros fixed at compile time, joining a relative path onto the source
 * root where one is given.
 */
#include "tests/support/source_paths.h"

namespace test {

QString sourcePath(const QString& relative) {
    return QStringLiteral(LUMVALE_SOURCE_DIR "/") + relative;
}

std::filesystem::path sourceFile(const std::filesystem::path& relative) {
    return std::filesystem::path(LUMVALE_SOURCE_DIR) / relative;
}

QString buildDir() { return QStringLiteral(LUMVALE_BUILD_DIR); }

QString iconFontDir() { return QStringLiteral(LUMVALE_ICON_FONT_DIR); }

}  // namespace test
