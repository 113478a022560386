/*
 * Builds menu items that mirror command actions and opens menus by their mnemonics. A command
 * holds the caption, icon, enabled state and mark; each item added for it copies them again
 * whenever the command changes, and a click on the item triggers the command. The mark lives in a
 * property of the command, because Qt toggles the check of a checkable action on every trigger.
 */
#include "ui/Action.h"

#include "ui/ImageList.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QVariant>

namespace {

constexpr char kMarked[] = "marked";

void Follow(QAction& item, const QAction& command, bool ownCaption) {
    if (!ownCaption)
        item.setText(command.text());
    item.setIcon(command.icon());
    item.setEnabled(command.isEnabled());
    item.setCheckable(command.isCheckable());
    item.setChecked(command.isChecked());
}

// Takes the menu bar's own mnemonic shortcuts.
class TMnemonicFilter final : public QObject {
public:
    explicit TMnemonicFilter(QMenuBar& bar) : QObject(&bar), bar_(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &bar_ || event->type() != QEvent::Shortcut)
            return false;
        const auto* shortcut = static_cast<const QShortcutEvent*>(event);
        // An ambiguous shortcut is left to the menu bar's own handling.
        if (shortcut->isAmbiguous())
            return false;
        for (QAction* title : bar_.actions())
            if (title->menu() && title->isEnabled() &&
                QKeySequence::mnemonic(title->text()) == shortcut->key()) {
                OpenMenuFromKeyboard(bar_, *title->menu());
                // Consumes the event, so that the bar does not also handle the mnemonic.
                return true;
            }
        return false;
    }

private:
    QMenuBar& bar_;
};

} // namespace

QAction* NewCommand(QObject* parent, const QString& name, const QString& caption,
                    const QString& hint, int imageIndex) {
    auto* command = new QAction(caption, parent);
    command->setObjectName(name);
    command->setIcon(ImageListIcon(imageIndex));
    // An action without a tip of its own would show its caption as one.
    command->setToolTip(hint);
    command->setIconVisibleInMenu(true);
    SetMarked(*command, false);
    return command;
}

QAction* AddMenuItem(QMenu& menu, QAction& command, const QString& name,
                     const QString& ownCaption) {
    // An empty own caption makes the item take the command's text, now and after later changes.
    auto* item = new QAction(&menu);
    item->setObjectName(name);
    const bool hasOwnCaption = !ownCaption.isEmpty();
    if (hasOwnCaption)
        item->setText(ownCaption);
    Follow(*item, command, hasOwnCaption);
    QObject::connect(&command, &QAction::changed, item,
                     [item, &command, hasOwnCaption] { Follow(*item, command, hasOwnCaption); });
    // With the command as context, the connection ends when either action is destroyed.
    QObject::connect(item, &QAction::triggered, &command, [item, &command, hasOwnCaption] {
        command.trigger();
        // Qt toggled the item as it toggles every checkable one.
        Follow(*item, command, hasOwnCaption);
    });
    menu.addAction(item);
    return item;
}

bool Marked(const QAction& command) {
    return command.property(kMarked).toBool();
}

void SetMarked(QAction& command, bool marked) {
    // Stored before the check changes, since those emit signals whose handlers may read the mark.
    command.setProperty(kMarked, marked);
    command.setCheckable(marked);
    command.setChecked(marked);
}

void OnTriggered(QAction& command, QObject* context, std::function<void()> handler) {
    QObject::connect(&command, &QAction::triggered, context,
                     [&command, handler = std::move(handler)] {
                         // Undoes Qt's toggle before the handler runs: a marked command arrives
                         // here unchecked and is checked again, so only SetMarked changes the
                         // mark.
                         command.setChecked(Marked(command));
                         handler();
                     });
}

void OpenMenuFromKeyboard(QMenuBar& bar, QMenu& menu) {
    bar.setActiveAction(menu.menuAction());
    // Highlights the first enabled entry that is no separator; without one, nothing is highlighted
    // here.
    for (QAction* item : menu.actions())
        if (!item->isSeparator() && item->isEnabled()) {
            menu.setActiveAction(item);
            break;
        }
}

void OpenMenusByMnemonic(QMenuBar& bar) {
    bar.installEventFilter(new TMnemonicFilter(bar));
}
