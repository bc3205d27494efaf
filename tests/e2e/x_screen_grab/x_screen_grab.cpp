// Grabs the whole screen of the X display in DISPLAY into a PNG file:
//   lumvale_x_screen_grab OUT.png
// so a test can see what another process drew, as a user would, under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    // The X display whatever the caller's default platform is.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumvale_x_screen_grab OUT.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "lumvale_x_screen_grab: cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
