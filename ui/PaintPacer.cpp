#include "ui/PaintPacer.h"

#include <QApplication>
#include <QEvent>

TPaintPacer::TPaintPacer(int frameMs) : frameMs_(frameMs) {
    sinceOpen_.start();
    QCoreApplication::instance()->installEventFilter(this);
}

TPaintPacer::~TPaintPacer() {
    QCoreApplication::instance()->removeEventFilter(this);
    Release();
}

bool TPaintPacer::FrameDue() const {
    return sinceOpen_.elapsed() >= frameMs_;
}

void TPaintPacer::BeforeEvents() {
    open_ = FrameDue();
    if (open_) {
        sinceOpen_.restart();
        Release();
    }
}

void TPaintPacer::Release() {
    // The widget still counts its request as sent, so it asks for none until
    // this one arrives and paints everything that changed meanwhile.
    for (const QPointer<QObject>& target : held_)
        if (target)
            QCoreApplication::postEvent(target, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
    held_.clear();
}

bool TPaintPacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || open_ || QApplication::activeModalWidget())
        return false;
    for (const QPointer<QObject>& target : held_)
        if (target == watched)
            return true;
    held_.emplace_back(watched);
    return true;
}
