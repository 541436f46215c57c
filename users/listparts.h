#pragma once
// The parts the user and message windows build alike: a report-style list, a button of the
// standard size, and the menu item that opens a work window (loaded once, when created).

#include "core/mainwindow.h"
#include "core/windows.h"

#include <QString>
#include <QStringList>

class QPushButton;
class QTreeWidget;
class QWidget;

namespace users {

// A flat list `lista` with these column headers, of the size given in twips; never sorted,
// its columns kept in place.
QTreeWidget* makeList(QWidget* parent, const QStringList& headers, int widthTwips, int heightTwips);
// A 1200 by 380 twips button.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// Shows the one work window of a class inside the main window, loading it when it is new;
// an open window only comes to the front.
template <class T>
void openWorkWindow()
{
    const bool fresh = !core::existing<T>();
    T* w = core::instance<T>();
    if (core::MainWindow* main = core::MainWindow::instance())
        main->showChild(w);
    else
        w->show();
    if (fresh) w->Form_Load();
}

} // namespace users
