#pragma once
// The header cells a table cell's accessible interface returns are made anew
// for each call and kept nowhere (their destructor is not public): handing
// them to Qt's cache and deleting them there frees them.

#include <QAccessible>
#include <QList>

namespace testing_support {

inline void releaseHeads(const QList<QAccessibleInterface*>& heads)
{
    for (QAccessibleInterface* head : heads)
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(head));
}

} // namespace testing_support
