#pragma once
// The main window over a fresh stand-in, as most window tests start a case, and the work
// windows opened from their menu items.
#include "core/mainwindow.h"
#include "core/windows.h"
#include "support/testenv.h"

#include <QTreeWidget>
#include <memory>

namespace testenv {

// A work window opened from its menu item, once it is shown; null otherwise.
template <class W>
W* openFromMenu(const QString& item)
{
    if (!core::invokeMenuHandler(item)) return nullptr;
    W* w = core::existing<W>();
    if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
    return w;
}

// A fresh stand-in and the main window shown (with its popup menus); connecting and
// logging in are the case's own.
struct MainFixture {
    std::unique_ptr<Env> env;
    std::unique_ptr<core::MainWindow> main;

    void startMain(int width = 1200, int height = 800)
    {
        env = std::make_unique<Env>();
        main = std::make_unique<core::MainWindow>();
        main->resize(width, height);
        main->show();
    }
    void stop()
    {
        main.reset();
        env.reset();
    }
    server::Server& server() { return env->server(); }
};

// The text of one column of every row, in list order.
inline QStringList columnTexts(const QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

} // namespace testenv
