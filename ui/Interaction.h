#pragma once

#include <QString>

class QWidget;
class TFileDialog;

// Message-box styles the window uses (icon flags of a Windows message box;
// every box has the one OK button).
inline constexpr unsigned MB_NOICON = 0x00;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;

// Every modal exchange of the window with the user goes through this object:
// message boxes, the error report and the file dialogs. The window is given
// one; tests give it a scripted one that answers without showing anything.
class TInteraction {
public:
    virtual ~TInteraction();

    // Shows a modal box owned by `owner` with one OK button and the icon
    // that `style` names; returns when it is closed.
    virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                            unsigned style);

    // Shows `dialog` modally over `owner`. On confirmation stores the chosen
    // full path in the dialog and answers true; answers false on cancel.
    virtual bool RunFileDialog(QWidget* owner, TFileDialog& dialog);
};
