// Build tool: renders an SVG picture to a PNG of a given size, so the application ships
// its pictures as the PNG files its views name while the sources stay editable.
// Usage: lumvale_render_svg <source.svg> <target.png> <width> <height>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <source.svg> <target.png> <width> <height>\n", argv[0]);
        return 2;
    }
    const int width = QByteArray(argv[3]).toInt();
    const int height = QByteArray(argv[4]).toInt();
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "render_svg: the size must be positive\n");
        return 2;
    }
    QSvgRenderer renderer{QString::fromLocal8Bit(argv[1])};
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_svg: %s is not a readable SVG picture\n", argv[1]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render_svg: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
