#pragma once
// How windows are reached: each window class has one shared instance, created on first
// use and gone once it is closed; menu items and popup items find their handlers by the
// item's name, which each subsystem registers for its own windows.

#include "platform/ui/ui.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QMdiSubWindow;

namespace core {

// The shared instance of a window class, created when it does not exist yet.
template <class T>
QPointer<T>& instanceSlot()
{
    static QPointer<T> one;
    return one;
}

template <class T>
T* instance()
{
    QPointer<T>& one = instanceSlot<T>();
    if (!one) {
        one = new T();
        one->setAttribute(Qt::WA_DeleteOnClose);
    }
    return one.data();
}

// The shared instance when it exists, else null (for readers that must not create it).
template <class T>
T* existing()
{
    return instanceSlot<T>().data();
}

// Shows a work window inside the main window's client area (on its own when there is no
// main window); a window already there comes to the front.
void showWorkWindow(QWidget* window);

// The work window the user is in: the main window's active child (the active window when
// there is no main window); null when there is none.
QWidget* activeWorkWindow();
// Makes a work window the active one again, the focus back inside it; nothing for a window
// no longer shown.
void reactivateWorkWindow(QWidget* window);

// Keeps a work window's focus where it is when its frame is maximised or restored, and where
// it was when its frame was minimised once it comes back: Qt hides the frame meanwhile, and the
// hiding moves the focus on to the window's next control. Minimised while it is the active
// work window, it makes the work window used before it (the last one not minimised) active,
// with the focus where that one had it.
void keepFocusThroughStates(QMdiSubWindow* frame);

// Places a work window at (x, y) twips; inside the main window its frame is what moves.
void placeWindow(QWidget* window, int xTwips, int yTwips);

// The window's one instance, loaded: created and loaded (its Form_Load) when it did not
// exist, as it is when it was. Popup items reach their list window this way: an item that
// fires while the window is closed acts on a window loaded afresh, never on an empty one.
template <class T>
T* loaded()
{
    const bool fresh = !existing<T>();
    T* w = instance<T>();
    if (fresh) w->Form_Load();
    return w;
}

// What a menu item does to open a work window: created and loaded when it did not exist,
// then shown inside the main window; an open window only comes to the front, not reloaded.
template <class T>
T* openWorkWindow()
{
    T* w = loaded<T>();
    showWorkWindow(w);
    return w;
}

// Runs a child's Form_Load; false when the load refused the window (a Form_Load that
// answers false has shown why), so that it does not open.
template <class T>
bool loadChild(T& child)
{
    if constexpr (std::is_same_v<decltype(child.Form_Load()), bool>)
        return child.Form_Load();
    else
        child.Form_Load();
    return true;
}

// The one way a window opens a child window: the child is built over the window that opens
// it (`opener`, its parent, after any arguments of its own), loaded by its Form_Load and run
// modally; it is gone once it closes. Returns the dialog's result (rejected when its load
// refused it).
template <class T, class Opener, class... Args>
int runChild(Opener* opener, Args&&... args)
{
    T child(std::forward<Args>(args)..., opener);
    if (!loadChild(child)) return QDialog::Rejected;
    return ui::execDialog(&child);
}

// The same for a child that leaves something to read once it has closed: `closed` gets it
// before it goes.
template <class T, class Opener, class Closed, class... Args>
int runChildThenRead(Opener* opener, Closed&& closed, Args&&... args)
{
    T child(std::forward<Args>(args)..., opener);
    const int result = loadChild(child) ? ui::execDialog(&child) : int(QDialog::Rejected);
    closed(child);
    return result;
}

// Registers what a menu or popup item does, by the item's object name ("act_ven",
// "ven_incluir"). A subsystem registers its own items from its own files.
void registerMenuHandler(const QString& item, std::function<void()> handler);
// Runs the item's handler; false when no window has registered one yet.
bool invokeMenuHandler(const QString& item);
bool hasMenuHandler(const QString& item);

struct MenuRegistrar {
    MenuRegistrar(const QString& item, std::function<void()> handler) { registerMenuHandler(item, std::move(handler)); }
};

// Registers the items of a list window's popup menu: each calls one public operation of the
// window, reached as `loaded` reaches it.
template <class T>
struct PopupItems {
    struct Item {
        const char* name;
        void (T::*operation)();
    };
    PopupItems(std::initializer_list<Item> items)
    {
        for (const Item& item : items)
            registerMenuHandler(QString::fromLatin1(item.name), [op = item.operation] { (loaded<T>()->*op)(); });
    }
};

} // namespace core
