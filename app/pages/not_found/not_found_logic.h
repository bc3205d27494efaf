#pragma once
// The not-found screen's controller.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Holds nothing; deleted with its route. Thread rule: UI thread.
class NotFoundLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")

public:
    using QObject::QObject;
};

}  // namespace lumvale
