/*
 * Starts the Qt application around one main window. The global search state is reset before the
 * window exists and its buffers are released only once the inner scope has destroyed the window;
 * the event loop's result becomes the exit code.
 */
#include "engine/TextWalk.h"
#include "ui/ImageList.h"
#include "ui/MainForm.h"
#include "ui/ProgramState.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    StopRequested = false;
    SearchData = TSearchData{};
    ResultList.clear();

    QApplication application(argc, argv);
    application.setWindowIcon(ProgramIcon());
    // Lets desktops match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorlix.Vorlix"));
    int exitCode = 0;
    {
        TForm1 window;
        window.show();
        exitCode = QApplication::exec();
    }
    ResultList.clear();
    ResultList.shrink_to_fit();
    SearchData.StopData = TStopData{};
    return exitCode;
}
