#include "ui/Action.h"

#include "ui/ImageList.h"

#include <QAction>

TAction::TAction(QObject* parent, const QString& name, const QString& caption, const QString& hint,
                 int imageIndex)
    : QObject(parent), caption_(caption), hint_(hint), imageIndex_(imageIndex),
      image_(ImageListIcon(imageIndex)) {
    setObjectName(name);
}

void TAction::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit Changed();
}

void TAction::SetChecked(bool checked) {
    if (checked_ == checked)
        return;
    checked_ = checked;
    emit Changed();
}

void TAction::Execute() {
    if (enabled_ && OnExecute)
        OnExecute();
}

QAction* TAction::Bind(QObject* parent, const QString& name, const QString& ownCaption) {
    auto* item = new QAction(parent);
    item->setObjectName(name);
    const bool hasOwnCaption = !ownCaption.isEmpty();
    if (hasOwnCaption)
        item->setText(ownCaption);
    Update(item, hasOwnCaption);
    connect(this, &TAction::Changed, item,
            [this, item, hasOwnCaption] { Update(item, hasOwnCaption); });
    connect(item, &QAction::triggered, this, [this, item, hasOwnCaption] {
        Execute();
        // Qt toggles a checkable item by itself before it triggers; the mark
        // is the action's to set.
        Update(item, hasOwnCaption);
    });
    return item;
}

void TAction::Update(QAction* item, bool ownCaption) const {
    if (!ownCaption)
        item->setText(caption_);
    item->setIcon(image_);
    item->setToolTip(hint_);
    item->setEnabled(enabled_);
    // Only a checked item shows a mark; a checkable one would show an empty box.
    item->setCheckable(checked_);
    item->setChecked(checked_);
}
