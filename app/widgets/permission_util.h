#pragma once
// Whether the camera may be used, and asking the user for it.
#include "base/async/future.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

enum class PermissionStatus { granted, limited, denied, restricted, permanentlyDenied, undetermined };

// The system's camera permission. Thread rule: UI thread.
class CameraPermissionSource {
public:
    virtual ~CameraPermissionSource() = default;
    virtual base::Future<PermissionStatus> status() = 0;
    // Asks the user where the system can; answers the resulting status.
    virtual base::Future<PermissionStatus> request() = 0;
};

// Linux desktops have no camera permission: the camera is always granted.
class GrantedCameraPermission : public CameraPermissionSource {
public:
    base::Future<PermissionStatus> status() override;
    base::Future<PermissionStatus> request() override;
};

// Thread rule: UI thread. It keeps no answer: each call reads the system again.
class PermissionUtil : public QObject {
    Q_OBJECT

public:
    explicit PermissionUtil(CameraPermissionSource& camera, QObject* parent = nullptr) : QObject(parent), _camera(camera) {}

    // Reads the camera permission and, when `request` is set, asks the user and takes
    // that answer instead; true for granted or limited, false for every other status.
    base::Future<bool> enable(bool request);

private:
    CameraPermissionSource& _camera;
};

}  // namespace lumvale
