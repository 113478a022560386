#pragma once

#include <QString>
#include <cstdint>

class QWidget;
class TFileDialog;

// The icon of a message box; every box has the one OK button.
enum class TMessageIcon : uint8_t { None, Stop, Question, Warning };

// Every modal exchange of the window with the user goes through this object:
// message boxes, the error report and the file dialogs. The window is given
// one; tests give it a scripted one that answers without showing anything.
class TInteraction {
public:
    virtual ~TInteraction();

    // Shows a modal box owned by `owner` with one OK button and `icon`;
    // returns when it is closed.
    virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                             TMessageIcon icon);

    // Shows `dialog` modally over `owner`. On confirmation stores the chosen
    // full path in the dialog and answers true; answers false on cancel.
    virtual bool RunFileDialog(QWidget* owner, TFileDialog& dialog);
};
