#pragma once
// The network access of a QML engine, recorded: every request that one of the engine's
// network access managers makes (the engine makes one for each thread that loads, images
// on a thread of their own) is noted by its address and answered with an empty "data:"
// reply, so that nothing leaves the machine; the address is noted again when that reply
// has finished.
//
// Install it before the engine makes its first request; it must outlive the engine (keep
// it static): the engine holds it by pointer. Its notes are read and cleared from any
// thread.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

class RecordingNetworkAccess : public QQmlNetworkAccessManagerFactory {
public:
    void installOn(QQmlEngine& engine) { engine.setNetworkAccessManagerFactory(this); }

    QNetworkAccessManager* create(QObject* parent) override { return new Manager(_notes, parent); }

    bool requested(const QUrl& url) const { return _notes->holds(_notes->requested, url); }
    bool finished(const QUrl& url) const { return _notes->holds(_notes->finished, url); }
    // The addresses asked for, in order.
    std::vector<std::string> requests() const {
        const std::lock_guard lock(_notes->mutex);
        std::vector<std::string> out;
        for (const QUrl& url : _notes->requested) out.push_back(url.toString().toStdString());
        return out;
    }
    void clear() {
        const std::lock_guard lock(_notes->mutex);
        _notes->requested.clear();
        _notes->finished.clear();
    }

private:
    struct Notes {
        mutable std::mutex mutex;
        std::vector<QUrl> requested;
        std::vector<QUrl> finished;

        void add(std::vector<QUrl>& list, const QUrl& url) {
            const std::lock_guard lock(mutex);
            list.push_back(url);
        }
        bool holds(const std::vector<QUrl>& list, const QUrl& url) const {
            const std::lock_guard lock(mutex);
            return std::find(list.begin(), list.end(), url) != list.end();
        }
    };

    // Lives on the thread that asked for it; its replies finish there.
    class Manager : public QNetworkAccessManager {
    public:
        Manager(std::shared_ptr<Notes> notes, QObject* parent) : QNetworkAccessManager(parent), _notes(std::move(notes)) {}

    protected:
        QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override {
            const QUrl url = request.url();
            _notes->add(_notes->requested, url);
            QNetworkReply* reply =
                QNetworkAccessManager::createRequest(operation, QNetworkRequest(QUrl(QStringLiteral("data:,"))), data);
            connect(reply, &QNetworkReply::finished, [notes = _notes, url] { notes->add(notes->finished, url); });
            return reply;
        }

    private:
        std::shared_ptr<Notes> _notes;
    };

    std::shared_ptr<Notes> _notes = std::make_shared<Notes>();
};

}  // namespace test
