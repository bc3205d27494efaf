// A bare Qt Quick window of the client's size and colour, with nothing in it: what the
// client's start-up and memory are measured against (startup_bench.cpp).
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 800; height: 620; visible: true; color: \"#F4F9FD\" }\n");
    if (engine.rootObjects().isEmpty()) return 1;
    return application.exec();
}
