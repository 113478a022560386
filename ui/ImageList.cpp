#include "ui/ImageList.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#ifndef VORLIX_IMAGES_AS_PNG
#include <QSvgRenderer>
#endif

namespace {

#ifdef VORLIX_IMAGES_AS_PNG
// A Qt without its Svg module gets the images drawn by the build at both
// sizes (tools/render-images), as "name-16.png" and "name-32.png" beside the
// SVG's resource name.
QIcon IconFromSvg(const QString& resource) {
    const QString stem = resource.chopped(4);
    QIcon icon;
    for (const int size : {16, 32}) {
        const QPixmap pixmap(QStringLiteral("%1-%2.png").arg(stem).arg(size));
        if (pixmap.isNull())
            return {};
        icon.addPixmap(pixmap);
    }
    return icon;
}
#else
// Rendered at each size rather than scaled from one bitmap, so that both
// sizes stay sharp.
QIcon IconFromSvg(const QString& resource) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
#endif

} // namespace

QIcon ImageListIcon(int index) {
    switch (index) {
    case ImageOpenFolder:
        return IconFromSvg(QStringLiteral(":/vorlix/images/open.svg"));
    case ImageFloppy:
        return IconFromSvg(QStringLiteral(":/vorlix/images/save.svg"));
    case ImageRun:
        return IconFromSvg(QStringLiteral(":/vorlix/images/run.svg"));
    case ImageQuestion:
        return IconFromSvg(QStringLiteral(":/vorlix/images/about.svg"));
    case ImageClear:
        return IconFromSvg(QStringLiteral(":/vorlix/images/clear.svg"));
    case ImageStop:
        return IconFromSvg(QStringLiteral(":/vorlix/images/stop.svg"));
    default:
        return {};
    }
}

QIcon ProgramIcon() {
    return IconFromSvg(QStringLiteral(":/vorlix/vorlix.svg"));
}
