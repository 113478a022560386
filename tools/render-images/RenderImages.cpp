// Draws SVG images at fixed pixel sizes, as the window draws them from SVG at
// run time, so that a build without Qt Svg shows the same pictures.
//
//   vorlix-render-images png IMAGE.svg OUT_PREFIX SIZE...
//       writes OUT_PREFIX-SIZE.png for each size
//   vorlix-render-images ico IMAGE.svg OUT.ico SIZE...
//       writes one .ico holding the image at each size, as PNG entries
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

QByteArray RenderPng(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "vorlix-render-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void Append16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void Append32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// The icon file format: a 6-byte header, one 16-byte entry per image, then the
// images; an entry's width and height of 0 mean 256.
QByteArray IcoFile(const std::vector<std::pair<int, QByteArray>>& images) {
    QByteArray ico;
    Append16(ico, 0);
    Append16(ico, 1);
    Append16(ico, static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (const auto& [size, png] : images) {
        ico.append(static_cast<char>(size >= 256 ? 0 : size));
        ico.append(static_cast<char>(size >= 256 ? 0 : size));
        ico.append('\0'); // no palette
        ico.append('\0');
        Append16(ico, 1);  // colour planes
        Append16(ico, 32); // bits per pixel
        Append32(ico, static_cast<quint32>(png.size()));
        Append32(ico, offset);
        offset += static_cast<quint32>(png.size());
    }
    for (const auto& image : images)
        ico.append(image.second);
    return ico;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 5 || (args[1] != "png" && args[1] != "ico")) {
        std::fprintf(stderr, "usage: vorlix-render-images png|ico IMAGE.svg OUT SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(args[2]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "vorlix-render-images: %s is not a readable SVG image\n",
                     qPrintable(args[2]));
        return 1;
    }
    std::vector<std::pair<int, QByteArray>> images;
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1 || size > 256) {
            std::fprintf(stderr, "vorlix-render-images: %s is no size from 1 to 256\n",
                         qPrintable(args[i]));
            return 2;
        }
        images.emplace_back(size, RenderPng(renderer, size));
    }
    if (args[1] == "ico")
        return WriteFile(args[3], IcoFile(images)) ? 0 : 1;
    for (const auto& [size, png] : images)
        if (!WriteFile(QStringLiteral("%1-%2.png").arg(args[3]).arg(size), png))
            return 1;
    return 0;
}
