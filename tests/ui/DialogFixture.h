#pragma once

// Helpers of the tests of the window's modal dialogs: acting on a dialog
// from inside its own loop, where keys go in it, and what its list shows.

#include "RunFixture.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// Runs `act` on the TDialog once it is shown, from inside its own loop. A
// failed check in `act` leaves the dialog open: it is closed, so that the
// test goes on to report the failure.
template <typename TDialog>
void WhenDialogShows(const std::function<void(TDialog&)>& act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        const QPointer<TDialog> shown(dialog);
        act(*dialog);
        if (QTest::currentTestFailed() && shown && shown->isVisible())
            shown->done(QDialog::Rejected);
    });
    timer->start();
}

// Picks the Search menu's item of `letter` and runs `act` on the TDialog
// that it shows; true once the dialog has been shown and has closed.
template <typename TDialog>
bool AnswerSearchItem(TWindowFixture& window, Qt::Key letter,
                      const std::function<void(TDialog&)>& act) {
    bool seen = false;
    WhenDialogShows<TDialog>([&seen, &act](TDialog& dialog) {
        seen = true;
        act(dialog);
    });
    return window.PickSearchItem(letter) && seen &&
           QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
}

// Where a key typed into the dialog goes: the widget in it that has the focus.
inline QWidget* Focused(QWidget& dialog) {
    return dialog.focusWidget() ? dialog.focusWidget() : &dialog;
}

// The cells of the list's row `row`; none past its end.
inline QStringList ListedRow(const QTreeWidget& list, int row) {
    QStringList cells;
    const QTreeWidgetItem* item = list.topLevelItem(row);
    for (int column = 0; item && column < item->columnCount(); ++column)
        cells << item->text(column);
    return cells;
}

// The titles of the list's columns.
inline QStringList ListedTitles(const QTreeWidget& list) {
    QStringList titles;
    for (int column = 0; column < list.columnCount(); ++column)
        titles << list.headerItem()->text(column);
    return titles;
}
