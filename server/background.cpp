// The background batches: one worker thread running a queue of named batches, and the
// waits of the readers behind it.

#include "server/serverparts.h"

#include <chrono>
#include <exception>
#include <optional>
#include <limits>

namespace server {

bool Server::runInBackground(const QString& name, std::function<void(Call&)> fn)
{
    std::lock_guard lock(stepMutex_);
    if (refuseBackground_) return false;
    // A worker told to stop runs nothing more: the server is closing.
    if (backgroundActive_ && backgroundStop_.requested) return false;
    // One waiting under the name does the same work.
    for (const auto& queued : backgroundQueue_)
        if (queued.first == name) return true;
    backgroundQueue_.emplace_back(name, std::move(fn));
    if (backgroundActive_) return true;
    backgroundActive_ = true;
    backgroundStop_.requested = false;
    // The worker before may still be closing its connection: this one begins when it has
    // ended, so that a wait for the last one waits for them all.
    auto work = [this, previous = background_]() mutable {
        if (previous.valid()) previous.wait();
        previous = {};
        // A connection belongs to the thread that opened it: this one is the batches' own.
        Session s;
        s.background = s.givesWay = true;
        s.interrupt = &backgroundStop_;
        s.connection = openConnection();
        if (s.connection.isEmpty()) {
            qWarning("plexa stand-in: no connection for the background batch");
        } else {
            // It waits for the clients' transactions as long as they last; closing the
            // server stops it, in a lock wait too.
            QSqlDatabase db = sessionDb(s);
            watchLocks(db, s.interrupt, std::numeric_limits<int>::max());
            // Its many short commits are not flushed to the disk one by one: a step lost
            // to a power cut is lost whole, with the record of it, and made again.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        for (;;) {
            std::function<void(Call&)> next;
            std::function<void()> foundEmpty;
            {
                // Finding nothing to run and ending are one step: a batch given after it
                // starts another worker, and one given before it is run by this one.
                std::lock_guard lock(stepMutex_);
                if (s.connection.isEmpty() || backgroundQueue_.empty() || backgroundStop_.requested) {
                    backgroundQueue_.clear();
                    backgroundActive_ = false;
                    ++backgroundSteps_;
                    foundEmpty = backgroundFoundEmpty_;
                } else {
                    next = std::move(backgroundQueue_.front().second);
                    backgroundQueue_.pop_front();
                }
            }
            if (!next) {
                if (foundEmpty) foundEmpty();
                break;
            }
            try {
                runBatch(s, QStringLiteral("(background)"), next, false);
            } catch (const std::exception& e) {
                if (!backgroundStop_.requested) qWarning("plexa stand-in: the background batch failed: %s", e.what());
            }
        }
        stepped_.notify_all();
        closeConnection(s.connection);
    };
    try {
        background_ = std::async(std::launch::async, std::move(work)).share();
    } catch (const std::system_error& e) {
        // No thread to be had: whoever needs the batch's work does it.
        qWarning("plexa stand-in: no thread for the background batch: %s", e.what());
        backgroundActive_ = false;
        backgroundQueue_.clear();
        return false;
    }
    return true;
}

void Server::refuseBackground(bool on)
{
    std::lock_guard lock(stepMutex_);
    refuseBackground_ = on;
}

quint64 Server::backgroundCommits()
{
    std::lock_guard lock(stepMutex_);
    return backgroundCommits_;
}

void Server::backgroundStepped()
{
    {
        std::lock_guard lock(stepMutex_);
        ++backgroundSteps_;
        ++backgroundCommits_;
        if (backgroundStepsLeft_ > 0 && --backgroundStepsLeft_ == 0) backgroundStop_.requested = true;
    }
    stepped_.notify_all();
}

void Server::onBackgroundQueueEmpty(std::function<void()> fn)
{
    std::lock_guard lock(stepMutex_);
    backgroundFoundEmpty_ = std::move(fn);
}

void Server::stopBackgroundAfter(int steps)
{
    std::lock_guard lock(stepMutex_);
    backgroundStepsLeft_ = std::max(0, steps);
}

void Server::awaitBackground()
{
    std::shared_future<void> running;
    {
        std::lock_guard lock(stepMutex_);
        running = background_;
    }
    if (running.valid()) running.wait();
}

namespace {
std::mutex waiterMutex;
Waiter installedWaiter;
} // namespace

void setWaiter(Waiter waiter)
{
    std::lock_guard lock(waiterMutex);
    installedWaiter = std::move(waiter);
}

bool offerWait(Session& s, const std::function<bool(WaitProgress&)>& poll)
{
    // A session served over a link waits on its link's thread, and the server's own batches
    // never wait: only the program's own calls show their waits.
    if (s.remote || s.background) return false;
    Waiter waiter;
    {
        std::lock_guard lock(waiterMutex);
        waiter = installedWaiter;
    }
    return waiter && waiter(poll);
}

bool Server::awaitBackground(Session& s, const std::function<bool()>& ready, const std::function<WaitProgress()>& progress)
{
    // A wait behind a batch that commits nothing (it waits itself for another session's
    // lock) ends as a lock wait does.
    auto lastStep = std::chrono::steady_clock::now();
    quint64 lastSeen = 0;
    // One look at the wait, after waiting up to `ms` for a step: its outcome once it is over.
    const auto look = [&](int ms) -> std::optional<bool> {
        quint64 seen = 0;
        bool active = false;
        {
            std::lock_guard lock(stepMutex_);
            seen = backgroundSteps_;
            active = backgroundActive_;
        }
        if (ready()) return true;
        if (!active) return false;
        const auto now = std::chrono::steady_clock::now();
        if (seen != lastSeen) {
            lastSeen = seen;
            lastStep = now;
        } else if (now - lastStep >= std::chrono::milliseconds(lockTimeout_.load())) {
            throw lockTimeOut();
        }
        if (ms > 0) {
            std::unique_lock lock(stepMutex_);
            stepped_.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return backgroundSteps_ != seen || !backgroundActive_; });
        }
        if (s.interrupt && s.interrupt->stopsHere()) throw cancelled();
        return std::nullopt;
    };
    // Shown, the wait looks again each time the waiter asks (its errors kept for the call).
    std::optional<bool> outcome;
    std::exception_ptr failure;
    const bool shown = offerWait(s, [&](WaitProgress& p) {
        try {
            outcome = look(0);
            if (outcome) return false;
            if (progress) p = progress();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (shown) {
        if (failure) std::rethrow_exception(failure);
        if (outcome) return *outcome;
    }
    for (;;)
        if (const auto over = look(50)) return *over;
}

bool Server::backgroundRunning()
{
    std::lock_guard lock(stepMutex_);
    return backgroundActive_;
}

} // namespace server
