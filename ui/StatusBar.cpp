/*
 * Lays plain-text labels edge to edge from the left, each starting where the previous width ended,
 * and reads or writes them by index.
 */
#include "ui/StatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent, const std::vector<int>& panelWidths) : QWidget(parent) {
    int left = 0;
    for (const int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setTextFormat(Qt::PlainText);
        panel->setGeometry(left, 0, width, 17);
        left += width;
        panels_.push_back(panel);
    }
}

QString TStatusBar::PanelText(int index) const {
    return panels_.at(index)->text();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(index)->setText(text);
}

QRect TStatusBar::PanelRect(int index) const {
    return panels_.at(index)->geometry();
}

int TStatusBar::TextRoom(int index) const {
    const QLabel* panel = panels_.at(index);
    // contentsRect already leaves out the frame, so only the indent remains: a panel 50 wide with
    // a one-pixel frame has room for 46.
    return panel->contentsRect().width() - panel->indent();
}
