#pragma once
// The parts the banking windows share: their flat lists and buttons, opening a list window
// from the main menu, and running an editor or a modal window over a list.

#include "core/mainwindow.h"
#include "core/windows.h"
#include "platform/ui/ui.h"

#include <QList>
#include <QPair>
#include <QString>

class QLayout;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace banking {

// A flat list of rows in report view, one selected row, no sorting, the data font, headers
// that sort nothing.
QTreeWidget* makeList(QWidget* parent, int widthTwips, int heightTwips);
// A button of the windows' size (1200 by 380 twips).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
// The list emptied and given its columns: (heading, width in twips) in order.
void setColumns(QTreeWidget* list, const QList<QPair<QString, int>>& columns);

// The main menu's opening of a list window: one instance, loaded when it is created, shown
// in the main window's client area.
template <class W>
void openListWindow()
{
    const bool fresh = !core::existing<W>();
    W* w = core::instance<W>();
    if (fresh) w->Form_Load();
    if (core::MainWindow* main = core::MainWindow::instance())
        main->showChild(w);
    else
        w->show();
}

// Shows a modal window of a list, loaded afresh.
template <class D>
void showModal(QWidget* parent)
{
    D dialog(parent);
    dialog.Form_Load();
    ui::execDialog(&dialog);
}

} // namespace banking
