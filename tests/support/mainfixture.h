#pragma once
// The main window over a fresh stand-in, as most window tests start a case, and the work
// windows opened from their menu items.
#include "core/mainwindow.h"
#include "core/windows.h"
#include "support/testenv.h"

#include <QScreen>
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

// Cases of a maximised main window restored: the frame's place and the client area's size
// before, in parts of the screen's available area, whether that place lies wholly on the
// screen (the restore keeps it) or not (the window comes back in the middle of the screen),
// and whether the client area alone lies on the screen there (under a window manager, whose
// frame has a title bar above the client area).
inline void restorePlaceRows()
{
    QTest::addColumn<QPointF>("place");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("clientOnScreen");
    QTest::newRow("on the screen") << QPointF(0.1, 0.05) << QSizeF(0.5, 0.5) << true << true;
    QTest::newRow("at the corner") << QPointF(0, 0) << QSizeF(0.6, 0.6) << true << true;
    QTest::newRow("past the right and bottom") << QPointF(0.7, 0.6) << QSizeF(0.5, 0.5) << false << false;
    QTest::newRow("title bar above the screen") << QPointF(0.1, -0.05) << QSizeF(0.5, 0.5) << false << false;
    // A few pixels of the title bar above the screen, the client area below its top.
    QTest::newRow("title bar's top above the screen") << QPointF(0.1, -0.0125) << QSizeF(0.5, 0.5) << false << true;
    QTest::newRow("past the left") << QPointF(-0.2, 0.1) << QSizeF(0.5, 0.5) << false << false;
    QTest::newRow("off every screen") << QPointF(5, 5) << QSizeF(0.5, 0.5) << false << false;
    QTest::newRow("wider than the screen") << QPointF(0, 0.1) << QSizeF(1.2, 0.5) << false << false;
}

// The main window of a logged-in user (no log-in on its activation), shown at the place and
// size a row of restorePlaceRows() gives.
inline std::unique_ptr<core::MainWindow> mainWindowAt(const QPointF& place, const QSizeF& size)
{
    auto main = std::make_unique<core::MainWindow>();
    core::groupCode = QStringLiteral("B01");
    const QRect room = main->screen()->availableGeometry();
    main->resize(int(size.width() * room.width()), int(size.height() * room.height()));
    main->move(room.x() + int(place.x() * room.width()), room.y() + int(place.y() * room.height()));
    main->show();
    return main;
}

// A frame wholly in `room` and in its middle, to a pixel.
inline bool centredIn(const QRect& frame, const QRect& room)
{
    return room.contains(frame) && qAbs(frame.center().x() - room.center().x()) <= 1
        && qAbs(frame.center().y() - room.center().y()) <= 1;
}

// The text of one column of every row, in list order.
inline QStringList columnTexts(const QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

} // namespace testenv
