// Renders a window of Vorlix into a PNG file, without a display:
//   QT_QPA_PLATFORM=offscreen vorlix-screenshot docs/screenshot.png
// the main window after a search of the bundled sample with the initial rows;
//   QT_QPA_PLATFORM=offscreen vorlix-screenshot --hits docs/hits.png
// the Hits window after a search of the SNES sample: its configuration
// loaded with Load configuration, its table in the TableFile row.
#include "core/BlockLoader.h"
#include "core/ExtraRows.h"
#include "core/Platform.h"
#include "ui/FileDialog.h"
#include "ui/HitsWindow.h"
#include "ui/Interaction.h"
#include "ui/MainForm.h"
#include "ui/TextBytes.h"
#include "ui/ValueListEditor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>
#include <cstring>

namespace {

// Answers the file dialog with the one path it is given and reports every
// message box, which here can only be a failure.
class TAnswers final : public TInteraction {
public:
    QString NextFile;
    bool Failed = false;

    void ShowMessage(QWidget*, const QString& text, const QString& caption, TMessageIcon) override {
        std::fprintf(stderr, "vorlix-screenshot: %s: %s\n", qPrintable(caption), qPrintable(text));
        Failed = true;
    }
    bool RunFileDialog(QWidget*, TFileDialog& dialog) override {
        if (NextFile.isEmpty())
            return false;
        dialog.SetFileName(NextFile);
        NextFile.clear();
        return true;
    }
};

bool Save(QWidget& widget, const char* file) {
    if (widget.grab().save(QString::fromLocal8Bit(file), "PNG"))
        return true;
    std::fprintf(stderr, "vorlix-screenshot: cannot write %s\n", file);
    return false;
}

// The Hits window over the SNES sample's hits, sorted by pointer offset.
int SaveHits(const char* file) {
    const QFileInfo sample(BytesToText(SampleCartridgePath(
        Platform::PathOf(TextToBytes(QCoreApplication::applicationDirPath())))));
    const QDir samples = sample.dir();
    const QString configuration = samples.filePath(QStringLiteral("sample-lorom.cfg"));
    TAnswers answers;
    TForm1 window(&answers);
    window.show();
    QApplication::processEvents();
    answers.NextFile = configuration;
    window.Guarded([&] { window.ALoadConfigExecute(); });
    window.ValList->SetValue(
        BytesToText(std::string(TableFileKey)),
        QDir::toNativeSeparators(samples.filePath(QStringLiteral("sample-lorom.tbl"))));
    window.Guarded([&] { window.ARunExecute(); });
    window.Guarded([&] { window.AShowHitsExecute(); });
    QApplication::processEvents();
    auto* hits = window.findChild<THitsWindow*>(QStringLiteral("HitsWindow"));
    if (answers.Failed || !hits || hits->View()->model()->rowCount() == 0) {
        std::fprintf(stderr, "vorlix-screenshot: the search of %s showed no hits\n",
                     qPrintable(configuration));
        return 1;
    }
    return Save(*hits, file) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const bool hits = argc == 3 && std::strcmp(argv[1], "--hits") == 0;
    if (argc != 2 && !hits) {
        std::fprintf(stderr, "usage: vorlix-screenshot [--hits] FILE.png\n");
        return 2;
    }
    if (hits)
        return SaveHits(argv[2]);
    TForm1 window;
    window.show();
    QApplication::processEvents();
    window.ARun->trigger();
    QApplication::processEvents();
    return Save(window, argv[1]) ? 0 : 1;
}
