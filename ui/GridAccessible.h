#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What screen readers see of the parameter grid: a list with one item per
// row, named by the row's key, whose value is the row's value. The factory
// answers for TValueListEditor widgets and nothing else, for
// QAccessible::installFactory.
QAccessibleInterface* GridAccessibleFactory(const QString& className, QObject* object);
