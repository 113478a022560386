#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

// A status bar of sunken text panels of fixed widths, from the left.
class TStatusBar final : public QWidget {
    Q_OBJECT
public:
    TStatusBar(QWidget* parent, const std::vector<int>& panelWidths);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    // Where the panel lies in the bar.
    QRect PanelRect(int index) const;
    // How wide a text the panel shows whole.
    int TextRoom(int index) const;

private:
    std::vector<QLabel*> panels_;
};
