#include "standins/data_plane/namespace_worker.h"

#include "standins/data_plane/network_namespace.h"

#include <exception>
#include <future>
#include <stdexcept>

namespace lumvale::standin {

class NamespaceWorker::Thread : public QThread {
public:
    Thread(std::string name, std::promise<void> entered) : _name(std::move(name)), _entered(std::move(entered)) {}

protected:
    void run() override {
        try {
            enterNamespace(_name);
        } catch (...) {
            _entered.set_exception(std::current_exception());
            return;
        }
        _entered.set_value();
        exec();
    }

private:
    std::string _name;
    std::promise<void> _entered;
};

NamespaceWorker::NamespaceWorker(std::string namespaceName) {
    std::promise<void> entered;
    auto done = entered.get_future();
    _thread = std::make_unique<Thread>(std::move(namespaceName), std::move(entered));
    _context.moveToThread(_thread.get());
    _thread->start();
    try {
        done.get();
    } catch (...) {
        _thread->wait();
        throw;
    }
}

NamespaceWorker::~NamespaceWorker() {
    _thread->quit();
    _thread->wait();
}

void NamespaceWorker::call(const std::function<void()>& function) {
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &_context,
        [&] {
            try {
                function();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

}  // namespace lumvale::standin
