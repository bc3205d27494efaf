#pragma once
// What the benchmarks share: the one application object of the process, the
// calling thread's CPU time, and waiting for a future on the event loop.
#include "base/async/future.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEventLoop>

#include <ctime>

namespace bench {

// The process's application object, made on first use if none exists yet: a GUI one, as
// the views' benchmarks lay out and draw items, on the offscreen platform unless the
// environment names another.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "lumvale_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop until `future` completes; returns its result.
template <class T>
T wait(const base::Future<T>& future) {
    if (!future.isCompleted()) {
        QEventLoop loop;
        future.onComplete([&loop](const base::Future<T>&) { loop.quit(); });
        loop.exec();
    }
    return future.result();
}

}  // namespace bench
