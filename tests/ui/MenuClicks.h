#pragma once

// Picking a menu's item with the mouse, as the user does, for the tests of
// the window's menus.

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QTest>

// Pops `menu` up and clicks `item` in it; returns once the menu has closed.
inline void ClickMenuItem(QMenu* menu, QAction* item) {
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
}

// The same for the item named `name`, which must be one of the menu's own.
inline void ClickMenuItem(QMenu* menu, const char* name) {
    QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
    QVERIFY2(item && menu->actions().contains(item), name);
    ClickMenuItem(menu, item);
}
