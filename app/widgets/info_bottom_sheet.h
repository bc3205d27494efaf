#pragma once
// The shared help sheet: a title, a description, a picture and one button, opened as a
// dialog route.
#include "app/widgets/app_navigator.h"

#include <QObject>
#include <QString>

#include <optional>

namespace lumvale {

enum class InfoBottomSheetVariant { standard, accessCode260907 };

// The controller of a sheet's route, which its view draws. The button and the close
// icon close the route on the next turn; a click outside closes it through the navigator.
// Thread rule: UI thread.
class InfoSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(double imageHeight READ imageHeight CONSTANT)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)
    // The access-code layout: smaller type, a scrolling middle and no close icon.
    Q_PROPERTY(bool accessCodeLayout READ accessCodeLayout CONSTANT)

public:
    struct Content {
        QString buttonText;
        QString description;
        // The picture's address.
        QString image;
        QString title;
        double imageHeight;
        InfoBottomSheetVariant variant;
    };

    InfoSheetModel(AppNavigator& navigator, Content content);

    QString title() const { return _content.title; }
    QString description() const { return _content.description; }
    QString image() const { return _content.image; }
    double imageHeight() const { return _content.imageHeight; }
    QString buttonText() const { return _content.buttonText; }
    bool accessCodeLayout() const { return _content.variant == InfoBottomSheetVariant::accessCode260907; }

    Q_INVOKABLE void close();

private:
    AppNavigator& _navigator;
    Content _content;
    bool _closing = false;
};

// Opens help sheets on the application's navigator. Every dialog goes on that one
// stack, so there is no context to choose: the sheet shows whenever the navigator shows
// a route. Thread rule: UI thread.
class InfoBottomSheet {
public:
    // Black at 35 %.
    static constexpr QRgb kBarrierColor = 0x59000000;
    static constexpr double kImageHeight = 220;

    explicit InfoBottomSheet(AppNavigator& navigator) : _navigator(navigator) {}

    // Completes once the sheet has closed, or at once when the navigator shows nothing yet.
    base::Future<void> show(QString buttonText, QString description, QString image, QString title,
                            std::optional<double> imageHeight = std::nullopt,
                            InfoBottomSheetVariant variant = InfoBottomSheetVariant::standard);

private:
    AppNavigator& _navigator;
};

}  // namespace lumvale
