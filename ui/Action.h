#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QAction;

// A user command: caption, hint, image, enabled state and check mark, and the
// handler that runs when it is triggered. Menu items and tool bar buttons are
// bound to it through Bind() and always show its state.
class TAction final : public QObject {
    Q_OBJECT
public:
    // `imageIndex` is an index of the window's image list, -1 for none.
    TAction(QObject* parent, const QString& name, const QString& caption, const QString& hint,
            int imageIndex);

    const QString& Caption() const { return caption_; }
    const QString& Hint() const { return hint_; }
    int ImageIndex() const { return imageIndex_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    // The handler; an action without one does nothing when triggered.
    std::function<void()> OnExecute;
    // Runs the handler when the action is enabled.
    void Execute();

    // A new item for a menu or a tool button, named `name`, owned by
    // `parent`, that shows this action's state and triggers it. An item with
    // a caption of its own keeps it instead of the action's.
    QAction* Bind(QObject* parent, const QString& name, const QString& ownCaption = {});

signals:
    void Changed();

private:
    void Update(QAction* item, bool ownCaption) const;

    QString caption_;
    QString hint_;
    int imageIndex_;
    QIcon image_;
    bool enabled_ = true;
    bool checked_ = false;
};
