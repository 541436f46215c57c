#pragma once
// Waiting for a condition that another thread brings about, off the program's own thread.

#include <QElapsedTimer>
#include <QThread>

namespace testenv {

// Waits until `done` holds, `ms` at most, the calling thread's events not running meanwhile:
// false when it never did.
template <class F>
bool within(int ms, F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace testenv
