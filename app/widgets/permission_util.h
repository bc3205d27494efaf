#pragma once
// Whether the camera and the user's pictures may be used, and asking the user for them.
#include "base/async/future.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

enum class PermissionStatus { granted, limited, denied, restricted, permanentlyDenied, undetermined };

// The permissions the application asks for.
enum class AppPermission { camera, photos };

// One permission of the system. Thread rule: UI thread.
class PermissionSource {
public:
    virtual ~PermissionSource() = default;
    virtual base::Future<PermissionStatus> status() = 0;
    // Asks the user where the system can; answers the resulting status.
    virtual base::Future<PermissionStatus> request() = 0;
};

// A permission the system does not govern: always granted. Linux desktops have no camera
// permission, and no desktop system a photos permission (a picture comes from the
// open-file dialog, the user's own choice).
class GrantedPermission : public PermissionSource {
public:
    base::Future<PermissionStatus> status() override;
    base::Future<PermissionStatus> request() override;
};

// Thread rule: UI thread. It keeps no answer: each call reads the system again.
class PermissionUtil : public QObject {
    Q_OBJECT

public:
    PermissionUtil(PermissionSource& camera, PermissionSource& photos, QObject* parent = nullptr)
        : QObject(parent), _camera(camera), _photos(photos) {}

    // Reads the camera permission and, when `request` is set, asks the user and takes
    // that answer instead; true for granted or limited, false for every other status.
    base::Future<bool> enable(bool request);

    // The permission's status, and asking the user for it (answering the new status).
    base::Future<PermissionStatus> status(AppPermission permission) { return source(permission).status(); }
    base::Future<PermissionStatus> request(AppPermission permission) { return source(permission).request(); }

private:
    PermissionSource& source(AppPermission permission) {
        return permission == AppPermission::photos ? _photos : _camera;
    }

    PermissionSource& _camera;
    PermissionSource& _photos;
};

}  // namespace lumvale
