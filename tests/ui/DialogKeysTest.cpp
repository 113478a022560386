// Every dialog of the window has a default button and closes with Esc: the
// message boxes and file dialogs as the window really shows them, the guess
// dialog and the Hits window, driven with key events on the offscreen
// platform.
#include "DialogFixture.h"
#include "RunFixture.h"
#include "core/Errors.h"
#include "ui/FileDialog.h"
#include "ui/GuessDialog.h"
#include "ui/HitsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs `open`, which shows a modal dialog, and `answer` on that dialog once
// it is active. Answers whether it showed and `answer` closed it.
bool WhenModal(const std::function<void()>& open, const std::function<void(QWidget&)>& answer) {
    bool seen = false;
    bool forced = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen)
            return;
        seen = true;
        poll.stop();
        QPointer<QWidget> shown = modal;
        if (QTest::qWaitForWindowExposed(modal))
            answer(*modal);
        // An answer that failed leaves the dialog open: closed here, so that
        // the test reports instead of waiting.
        QTimer::singleShot(1000, [shown, &forced] {
            if (auto* dialog = qobject_cast<QDialog*>(shown.data());
                dialog && dialog->isVisible()) {
                forced = true;
                dialog->reject();
            }
        });
    });
    poll.start();
    open();
    return seen && !forced;
}

// The default button among the dialog's buttons; null when it has none.
QPushButton* DefaultButton(QWidget& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible())
            return button;
    return nullptr;
}

} // namespace

class TDialogKeysTest final : public QObject {
    Q_OBJECT

private slots:
    // The window's boxes, as the real interaction shows them: the About
    // box, a warning and the default error report. Enter and Esc each close
    // them.
    void messageBoxes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        for (const char* box : {"about", "warning", "error report"}) {
            QTest::addRow("%s, Enter", box) << box << int(Qt::Key_Return);
            QTest::addRow("%s, Esc", box) << box << int(Qt::Key_Escape);
        }
    }

    void messageBoxes() {
        QFETCH(QString, box);
        QFETCH(int, key);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const std::function<void()> open = [&] {
            if (box == "about")
                QTest::mouseClick(form.findChild<QToolButton*>("ToolButton10"), Qt::LeftButton);
            else if (box == "warning")
                form.ShowWarning("File not exists!", "ERROR");
            else
                form.Guarded([] { throw EParamError("PtrSize must be 1, 2, 3 or 4"); });
        };
        bool answered = false;
        QVERIFY(WhenModal(open, [&](QWidget& dialog) {
            auto* message = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY2(message, qPrintable(box));
            QVERIFY2(message->defaultButton() == message->button(QMessageBox::Ok), qPrintable(box));
            QVERIFY2(DefaultButton(*message), qPrintable(box));
            QCOMPARE(message->escapeButton(), message->button(QMessageBox::Ok));
            QTest::keyClick(Focused(*message), Qt::Key(key));
            answered = true;
        }));
        QVERIFY(answered);
        QVERIFY2(!QApplication::activeModalWidget(), qPrintable(box));
    }

    // Each of the window's file dialogs, shown as Qt's own dialog: its
    // Open or Save button is the default, and Esc cancels.
    void fileDialogs_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"ODlg", "SDlg", "LoadConfigDialog", "SaveConfigDialog", "TableDialog", "CsvDialog",
              "JsonDialog", "AtlasDialog", "DumpDialog"})
            QTest::newRow(name) << name;
    }

    void fileDialogs() {
        QFETCH(QString, name);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* files = form.findChild<TFileDialog*>(name);
        QVERIFY2(files, qPrintable(name));
        bool confirmed = true;
        const bool shown =
            WhenModal([&] { confirmed = files->Execute(); },
                      [&](QWidget& dialog) {
                          QVERIFY(qobject_cast<QFileDialog*>(&dialog));
                          QPushButton* button = DefaultButton(dialog);
                          QVERIFY2(button, qPrintable(name));
                          auto* box = dialog.findChild<QDialogButtonBox*>();
                          QCOMPARE(box->buttonRole(button), QDialogButtonBox::AcceptRole);
                          QTest::keyClick(Focused(dialog), Qt::Key_Escape);
                      });
        QVERIFY2(shown, qPrintable(name));
        QVERIFY2(!confirmed, qPrintable(name));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Use is the guess dialog's default button; Esc closes the dialog once
    // the guess has ended (while it runs Esc stops it: the guess's tests).
    void guessDialog() {
        const TGuessDialog::TGuess nothing = [](const TSearchData&, uint32_t, size_t,
                                                TRunControl& run) {
            run.Finish(TRunEnd::Finished);
            return TGuessReport();
        };
        TGuessDialog dialog(InitialParamRows("none.bin"), nullptr, nothing);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(!dialog.Running());
        QCOMPARE(DefaultButton(dialog), dialog.findChild<QPushButton*>("GuessUse"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The Hits window closes with Esc from its filter box and from its
    // table, and Enter presses its default button, Close.
    void hitsWindow_data() {
        QTest::addColumn<bool>("fromFilter");
        QTest::addColumn<int>("key");
        QTest::newRow("Esc in the filter box") << true << int(Qt::Key_Escape);
        QTest::newRow("Esc in the table") << false << int(Qt::Key_Escape);
        QTest::newRow("Enter in the filter box") << true << int(Qt::Key_Return);
        QTest::newRow("Enter in the table") << false << int(Qt::Key_Enter);
    }

    void hitsWindow() {
        QFETCH(bool, fromFilter);
        QFETCH(int, key);
        TWindowFixture window;
        window.Form->show();
        window.Form->AShowHits->trigger();
        auto* hits = window.Form->findChild<THitsWindow*>("HitsWindow");
        QVERIFY(hits);
        QVERIFY(QTest::qWaitForWindowExposed(hits));
        QCOMPARE(DefaultButton(*hits), hits->findChild<QPushButton*>("HitsClose"));
        QWidget* control = fromFilter ? static_cast<QWidget*>(hits->Filter()) : hits->View();
        control->setFocus();
        QTest::keyClicks(hits->Filter(), "YOU");
        QTest::keyClick(control, Qt::Key(key));
        QVERIFY(!hits->isVisible());
    }
};

QTEST_MAIN(TDialogKeysTest)
#include "DialogKeysTest.moc"
