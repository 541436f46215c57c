#pragma once
// The guard of a window's own load: while the load runs, the window's timer ticks and the
// handlers its own filling of the controls sets off are skipped (a tick never reloads over
// a load that is still running, and a list being filled does not act on each new row).
//
//     core::LoadGuard loading_;                       // a member of the window
//     void cargar_lista() { auto scope = loading_.hold(); ... }
//     connect(timer, &QTimer::timeout, this, loading_.skipWhileRunning([this] { refrescar(); }));
//     void nodeEvent(...) { if (loading_) return; ... }

#include "platform/ui/ui.h"

#include <functional>

namespace core {

class LoadGuard {
public:
    // True while a load holds the guard.
    bool running() const { return depth_ > 0; }
    explicit operator bool() const { return running(); }

    // The guard held for the life of the returned scope (scopes nest).
    class Scope {
    public:
        explicit Scope(LoadGuard& guard) : guard_(&guard) { ++guard_->depth_; }
        ~Scope()
        {
            if (guard_) --guard_->depth_;
        }
        Scope(Scope&& other) noexcept : guard_(other.guard_) { other.guard_ = nullptr; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        LoadGuard* guard_;
    };
    [[nodiscard]] Scope hold() { return Scope(*this); }

    // `action` wrapped so that it does nothing while the guard is held, nor while a call
    // waits for the server's own work (ui::waiting): a timer's tick.
    std::function<void()> skipWhileRunning(std::function<void()> action)
    {
        return [this, action = std::move(action)] {
            if (!running() && !ui::waiting()) action();
        };
    }

private:
    int depth_ = 0;
};

} // namespace core
