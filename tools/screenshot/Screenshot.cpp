// Renders the main window into a PNG file, without a display, after a search
// of the bundled sample with the initial parameters:
//   QT_QPA_PLATFORM=offscreen vorlix-screenshot docs/screenshot.png
#include "ui/Action.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorlix-screenshot FILE.png\n");
        return 2;
    }
    TForm1 window;
    window.show();
    QApplication::processEvents();
    window.ARun->Execute();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "vorlix-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
