#pragma once
// A pending access code drawn as its QR code (writeQrCode), filling the item's square
// without smoothing so the modules stay sharp.
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread (the scene graph paints it on its own thread through Qt).
// Not guaranteed: a text zxing cannot encode draws nothing.
class AccessCodeQrImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit AccessCodeQrImage(QQuickItem* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString _text;
    QImage _image;
};

}  // namespace lumvale
