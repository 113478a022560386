#include "ui/ImageList.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>

namespace {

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
