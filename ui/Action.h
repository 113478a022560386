#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

// The window's commands are QActions, each made once with its given name
// (ARun, AStop...). A tool button shows its command itself; a menu item is
// an action of its own, named as the menus name it, that shows its
// command's caption (unless it has one of its own), image, enabled state and
// check mark, and triggers the command.

// A command named `name` with `caption`, `hint` as its tool tip (empty for
// none) and the image at `imageIndex` of the window's image list (-1 for
// none), enabled and without a check mark.
QAction* NewCommand(QObject* parent, const QString& name, const QString& caption,
                    const QString& hint, int imageIndex);

// Adds to `menu` an item named `name` bound to `command`.
QAction* AddMenuItem(QMenu& menu, QAction& command, const QString& name,
                     const QString& ownCaption = {});

// The command's check mark. Only a marked command is checkable, so that an
// unmarked item shows no empty box.
bool Marked(const QAction& command);
void SetMarked(QAction& command, bool marked);

// Runs `handler` whenever `command` is triggered while `context` lives. Qt
// toggles a checkable action before it triggers; the handler finds the mark
// as it was, the mark being its to set.
void OnTriggered(QAction& command, QObject* context, std::function<void()> handler);

// Opens `menu` of `bar` as the keyboard opens it, its first enabled item
// selected, leaving the focus where it is until a key leaves the menu.
void OpenMenuFromKeyboard(QMenuBar& bar, QMenu& menu);

// Alt and the letter of a menu's mnemonic open that menu through
// OpenMenuFromKeyboard: a cell being edited keeps the focus and what was
// typed into it, where Qt's own mnemonics would give the focus to the bar.
void OpenMenusByMnemonic(QMenuBar& bar);
