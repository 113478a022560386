/*
 * Turns the executable's path into the program's title, and lets waiting events be handled in the
 * middle of a long command.
 */
#include "ui/Application.h"

#include <QCoreApplication>

QString TitleOfExecutable(const QString& path) {
    // Without a separator both searches give -1, so the name starts at 0.
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() {
    return TitleOfExecutable(QCoreApplication::applicationFilePath());
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}
