#pragma once
// A thread with an event loop that lives in one network namespace: it enters
// the namespace before running anything, so every socket made by what it runs
// belongs there. Tests script in-process services through `call`.
//
// Thread rule: `call` from any other thread; it blocks until the function has
// run on the worker. Objects made on the worker must be destroyed there too.
#include <QObject>
#include <QThread>

#include <functional>
#include <string>

namespace lumvale::standin {

class NamespaceWorker {
public:
    // Throws std::runtime_error when the worker cannot enter `namespaceName`.
    explicit NamespaceWorker(std::string namespaceName);
    ~NamespaceWorker();

    void call(const std::function<void()>& function);

private:
    class Thread;
    std::unique_ptr<Thread> _thread;
    QObject _context;
};

}  // namespace lumvale::standin
