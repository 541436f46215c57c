#pragma once
// How windows are reached: each window class has one shared instance, created on first
// use and gone once it is closed; menu items and popup items find their handlers by the
// item's name, which each subsystem registers for its own windows.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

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

// The window's one instance shown inside the main window; it is created and loaded (its
// Form_Load) only when it did not exist, so opening it again does not reload it.
template <class T>
T* openLoaded()
{
    const bool fresh = !existing<T>();
    T* w = instance<T>();
    showWorkWindow(w);
    if (fresh) w->Form_Load();
    return w;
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

} // namespace core
