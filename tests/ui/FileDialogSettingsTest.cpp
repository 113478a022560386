// The real file dialogs keep nothing between runs of the window: they leave
// the settings of an earlier run as they were, confirmed or cancelled. The
// settings and temporary folders of the run are folders of this test, set
// before Qt first looks at them.
#include "ui/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

QString gRoot;

QString ConfigFolder() {
    return gRoot + QStringLiteral("/config");
}
QString TempFolder() {
    return gRoot + QStringLiteral("/tmp");
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TFileDialogSettingsTest final : public QObject {
    Q_OBJECT

private slots:
    void dialogsKeepNoSettings_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void dialogsKeepNoSettings() {
        QFETCH(bool, confirm);
        // Settings as an earlier dialog would have left them.
        const QString settingsFile = ConfigFolder() + QStringLiteral("/QtProject.conf");
        const QByteArray folder =
            QUrl::fromLocalFile(gRoot + QStringLiteral("/elsewhere")).toEncoded();
        const QByteArray settings =
            "[FileDialog]\nhistory=" + folder + "\nlastVisited=" + folder + "\n";
        {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(settings);
        }

        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString saved = gRoot + QStringLiteral("/list.txt");
        QFile::remove(saved);
        bool shown = false;
        // Answers once the dialog is shown; the click returns when it closes.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, &window, [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            answer.stop();
            shown = true;
            if (confirm) {
                auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                // Typed, the name would open the completer's list first.
                name->setText(saved);
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        answer.start();
        QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("ToolButton6")),
                          Qt::LeftButton);
        answer.stop();
        QVERIFY(shown);
        QCOMPARE(ReadBytes(saved), confirm ? QByteArray() : QByteArray("<missing>"));
        QCOMPARE(ReadBytes(settingsFile), settings);
        QCOMPARE(FolderEntries(ConfigFolder()), QStringList({"QtProject.conf"}));
        QCOMPARE(FolderEntries(TempFolder()), QStringList());
    }
};

int main(int argc, char* argv[]) {
    const QTemporaryDir root;
    if (!root.isValid())
        return 1;
    gRoot = root.path();
    QDir().mkpath(ConfigFolder());
    QDir().mkpath(TempFolder());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
    qputenv("TMPDIR", QFile::encodeName(TempFolder()));
    // Made by Qt where it is missing; not in the temporary folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(gRoot + QStringLiteral("/runtime")));
    QApplication application(argc, argv);
    TFileDialogSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileDialogSettingsTest.moc"
