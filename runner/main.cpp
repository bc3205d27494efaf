// The host program: loads the application library from "data" beside the
// executable and hands it the command-line arguments, without the program path.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>

#include <cstdio>
#include <string>
#include <vector>

namespace {
using AppEntry = int (*)(int, const char* const*);
constexpr char kEntrySymbol[] = "lumvale_app_main";
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary library(path);
    if (!library.load()) {
        std::fprintf(stderr, "Cannot load the application: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<AppEntry>(library.resolve(kEntrySymbol));
    if (entry == nullptr) {
        std::fprintf(stderr, "The application has no entry point: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    std::vector<const char*> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return entry(static_cast<int>(arguments.size()), arguments.data());
}
