#pragma once
// The parts the user and message windows build alike: a report-style list, a button of the
// standard size, the window's place, its selected row, and the menu item that opens a work
// window (loaded once, when created).

#include "core/listwindow.h"
#include "core/mainwindow.h"
#include "core/windows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QPushButton;
class QWidget;

namespace users {

// A flat list `lista` with these column headers, of the size given in twips; never sorted,
// its columns kept in place.
QTreeWidget* makeList(QWidget* parent, const QStringList& headers, int widthTwips, int heightTwips);
// A 1200 by 380 twips button.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
// Places a work window at (x, y) twips; inside the main window its frame is what moves.
void placeWindow(QWidget* window, int xTwips, int yTwips);

// The row the list's current item shows (its row index counts from 1), or null.
template <class Row>
const Row* currentRow(const QTreeWidget* list, const QList<Row>& rows)
{
    const int row = core::rowOf(list->currentItem());
    return row >= 1 && row <= rows.size() ? &rows[row - 1] : nullptr;
}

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
