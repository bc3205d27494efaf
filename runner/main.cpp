// The host program: opens the main window with the application in it and runs
// the event loop until the window is destroyed.
#include "engine/engine_project.h"
#include "engine/host_application.h"
#include "runner/host_window.h"

#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include "runner/win32/com_apartment.h"
#include "runner/win32/console.h"
#include "runner/win32/entry_arguments.h"
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    runner::win32::AttachToConsole();
    const runner::win32::ComApartment com;
    std::vector<std::string> arguments = runner::win32::CollectEntryArguments();
#else
    // Copied before Qt takes out the options it knows: the application gets them unchanged.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    engine::HostApplication application(argc, argv);
    // Only the destruction of the main window ends the program; hiding it does not.
    QApplication::setQuitOnLastWindowClosed(false);

    auto project = engine::EngineProject::besideExecutable();
    project.setEntrypointArguments(std::move(arguments));
    runner::HostWindow window(std::move(project));
    if (!window.CreateScaled(QStringLiteral("lumvale"), QPoint(10, 10), QSize(1280, 720))) return 1;
    window.SetQuitWithWindow(true);
    // The application's own exit status: a failed start-up ends with an error.
    return application.exec();
}
