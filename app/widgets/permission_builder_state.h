#pragma once
// The state behind PermissionBuilder: the camera permission's last answer, asked when
// the view is shown and again when the application comes back after a pause.
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/permission_util.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. `answer` is undefined until the first answer; an answer that
// comes after the state was destroyed is dropped.
class PermissionBuilderState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(lumvale::PermissionUtil* permissions MEMBER _permissions)
    Q_PROPERTY(lumvale::AppLifecycle* lifecycle MEMBER _lifecycle)
    // Ask the user when the permission is not yet decided.
    Q_PROPERTY(bool request MEMBER _request)
    Q_PROPERTY(QVariant answer READ answer NOTIFY answerChanged)

public:
    explicit PermissionBuilderState(QObject* parent = nullptr) : QObject(parent) {}

    QVariant answer() const { return _answer; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void answerChanged();

private:
    void askEnable();
    void lifecycleChanged(AppLifecycleState::Value state);

    PermissionUtil* _permissions = nullptr;
    AppLifecycle* _lifecycle = nullptr;
    bool _request = false;
    bool _wentToBackground = false;
    QVariant _answer;
};

struct PermissionUtilQml {
    Q_GADGET
    QML_FOREIGN(lumvale::PermissionUtil)
    QML_SINGLETON
    QML_NAMED_ELEMENT(PermissionUtil)

public:
    static PermissionUtil* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<PermissionUtil>(engine); }
};

struct AppLifecycleQml {
    Q_GADGET
    QML_FOREIGN(lumvale::AppLifecycle)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppLifecycle)

public:
    static AppLifecycle* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<AppLifecycle>(engine); }
};

}  // namespace lumvale
