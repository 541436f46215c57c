#pragma once
// What the banking tests share: the main window and a session of the demo group (from the
// agency tests' fixture), a banking window opened from its menu item, the rows of a list,
// and typing into boxes.
#include "agencies/treefixture.h"
#include "core/windows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace banktest {

using agencytest::exec;
using agencytest::focusBox;
using agencytest::scalar;
using agencytest::typeText;

inline const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);

struct Fixture : agencytest::Fixture {
    // Binds the session to a group and opens a window from its menu item.
    template <class W>
    W* open(const QString& menuItem, const QString& group = kGroup)
    {
        env->bindSession(group);
        core::groupName = QString::fromLatin1(server::demo::kGroupName);
        return testenv::openFromMenu<W>(menuItem);
    }
};

using testenv::columnTexts;

inline int currentRow(const QTreeWidget* list) { return list->indexOfTopLevelItem(list->currentItem()); }

// A column's width in twips.
inline int widthTwips(const QTreeWidget* list, int column) { return list->columnWidth(column) * 15; }

// Focuses a box, empties it and types a text key by key.
inline void retype(QLineEdit* box, const QString& text)
{
    focusBox(box);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

using testenv::grabTo;

} // namespace banktest
