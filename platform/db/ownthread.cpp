#include "platform/db/ownthread.h"

#include "platform/ui/handoff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>

namespace db {

namespace {
thread_local std::thread::id requester;
std::atomic<bool> threadStartsFail{false};

// A thread for a line: std::system_error when the system has none to give.
std::thread startThread(std::function<void()> body)
{
    if (threadStartsFail.load(std::memory_order_relaxed))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start refused");
    return std::thread(std::move(body));
}

class Line;

// One request handed over: done once its line has served it, or taken it out unserved.
class Request final : public ui::Handoff, public std::enable_shared_from_this<Request> {
public:
    Request(std::shared_ptr<Line> line, std::function<void()> job, bool stoppable)
        : line_(std::move(line)), job_(std::move(job)), stoppable_(stoppable)
    {
    }

    bool done() const override { return done_.load(std::memory_order_acquire); }
    void whenDone(std::function<void()> wake) override
    {
        std::lock_guard hold(lock_);
        wake_ = std::move(wake);
        if (wake_ && done_.load(std::memory_order_relaxed)) wake_();
    }
    void cancel() override;
    bool stoppable() const override { return stoppable_; }

    // Set once the request is cancelled: nothing of it that has not begun is sent.
    const std::atomic<bool>& stopped() const { return stopped_; }
    // Once done: whether its link was closed under it, the cancel not answered in time.
    bool givenUp() const { return givenUp_.load(std::memory_order_acquire); }
    void markGivenUp(bool on) { givenUp_.store(on, std::memory_order_release); }

    // On the line's thread.
    void run() { job_(); }
    void finish(bool served)
    {
        std::lock_guard hold(lock_);
        served_ = served;
        done_.store(true, std::memory_order_release);
        if (wake_) wake_();
    }
    // Once done: whether the line served it.
    bool served() const { return served_; }

private:
    std::shared_ptr<Line> line_;
    std::function<void()> job_;
    bool stoppable_;
    bool served_ = false;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> givenUp_{false};
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::function<void()> wake_;
};

// The requests of one backend, waiting their turn, and the one its thread serves. A cancel's
// thread keeps the line, and with it the backend, for as long as it runs.
class Line final : public std::enable_shared_from_this<Line> {
public:
    explicit Line(std::unique_ptr<ProviderConnection> backend) : backend_(std::move(backend)) {}

    ProviderConnection& backend() const { return *backend_; }

    // Puts `request` in the line, after every one made before it.
    void make(std::shared_ptr<Request> request)
    {
        {
            std::lock_guard hold(lock_);
            waiting_.push_back(std::move(request));
        }
        ready_.notify_one();
    }

    // The line's thread: serves the requests in the order made, each to its end, until the
    // line is stopped with none left.
    void serve()
    {
        for (;;) {
            std::shared_ptr<Request> request;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [&] { return stop_ || !waiting_.empty(); });
                if (waiting_.empty()) return;
                request = std::move(waiting_.front());
                waiting_.pop_front();
                serving_ = request;
            }
            backend_->serve(&request->stopped());
            request->run();
            backend_->serve(nullptr);
            {
                std::lock_guard hold(lock_);
                serving_.reset();
            }
            ended_.notify_all();
            request->finish(true);
        }
    }

    void stop()
    {
        {
            std::lock_guard hold(lock_);
            stop_ = true;
        }
        ready_.notify_one();
    }

    // Stops `request` (its flag already set) without waiting for it: one waiting its turn
    // leaves the line unserved; the one being served begins nothing more, and is cancelled in
    // the driver if it still is when the cancel's thread runs. The cancel reaches that request
    // alone: the backend knows which one its flag belongs to.
    void cancel(const std::shared_ptr<Request>& request)
    {
        std::unique_lock hold(lock_);
        if (const auto at = std::find(waiting_.begin(), waiting_.end(), request); at != waiting_.end()) {
            waiting_.erase(at);
            hold.unlock();
            request->finish(false);
            return;
        }
        if (!request || request != serving_) return;
        hold.unlock();
        // The driver's cancel may wait for the request's own thread: never on the caller's.
        try {
            startThread([line = shared_from_this(), request] { line->stopServed(request); }).detach();
        } catch (const std::system_error&) {
            // No thread for the cancel: the request runs to its end, and sends nothing it had
            // not begun.
        }
    }

    // On a cancel's own thread: the driver's cancel, then, when the server has answered not even
    // that within the moment a quit gives it, the request is given up: its link is closed under
    // it, and the driver's wait ends at once.
    void stopServed(const std::shared_ptr<Request>& request)
    {
        if (serving() != request) return;
        backend_->cancel();
        {
            std::unique_lock hold(lock_);
            if (ended_.wait_for(hold, std::chrono::milliseconds(ui::kCancelGraceMs), [&] { return serving_ != request; })) return;
        }
        // Told before the link goes, so that the request that fails for it says so.
        request->markGivenUp(true);
        if (!backend_->giveUp(request->stopped())) request->markGivenUp(false);
    }

    std::shared_ptr<Request> serving()
    {
        std::lock_guard hold(lock_);
        return serving_;
    }
    int waiting()
    {
        std::lock_guard hold(lock_);
        return int(waiting_.size());
    }

private:
    std::unique_ptr<ProviderConnection> backend_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable ended_;  // a request served to its end
    std::deque<std::shared_ptr<Request>> waiting_;
    std::shared_ptr<Request> serving_;
    bool stop_ = false;
};

void Request::cancel()
{
    stopped_.store(true, std::memory_order_release);
    line_->cancel(shared_from_this());
}

class OwnThread final : public ProviderConnection {
public:
    explicit OwnThread(std::unique_ptr<ProviderConnection> backend) : line_(std::make_shared<Line>(std::move(backend)))
    {
        try {
            thread_ = startThread([line = line_.get()] { line->serve(); });
        } catch (const std::system_error& e) {
            noThread_ = {-1, QStringLiteral("The connection's thread could not start: %1").arg(QString::fromLocal8Bit(e.what())),
                         {}, false};
        }
    }
    ~OwnThread() override
    {
        line_->stop();
        if (thread_.joinable()) thread_.join();
    }

    bool open(const ConnectionProperties& props, Error& err) override
    {
        // The driver's cancel does not stop a connection being opened: its log-in goes on.
        return run(&err, [&](ProviderConnection& b) { return b.open(props, err); }, Stoppable::No);
    }
    void close() override
    {
        run(nullptr, [](ProviderConnection& b) {
            b.close();
            return true;
        });
    }
    bool isOpen() const override { return open_.load(std::memory_order_acquire); }
    bool setCatalog(const QString& name, Error& err) override
    {
        return run(&err, [&](ProviderConnection& b) { return b.setCatalog(name, err); });
    }
    bool execute(const QString& text, CommandType type, ParameterList& params, int timeoutSeconds,
                 std::vector<RecordsetPtr>& results, Error& err) override
    {
        return run(&err, [&](ProviderConnection& b) { return b.execute(text, type, params, timeoutSeconds, results, err); });
    }
    bool linkAlive() override
    {
        return run(nullptr, [](ProviderConnection& b) { return b.linkAlive(); });
    }
    bool request(Error& err, const std::function<bool(ProviderConnection&, Error&)>& work) override
    {
        return run(&err, [&](ProviderConnection& b) { return work(b, err); });
    }
    bool beginTrans(Error& err) override
    {
        return run(&err, [&](ProviderConnection& b) { return b.beginTrans(err); });
    }
    bool commitTrans(Error& err) override
    {
        return run(&err, [&](ProviderConnection& b) { return b.commitTrans(err); });
    }
    bool rollbackTrans(Error& err) override
    {
        return run(&err, [&](ProviderConnection& b) { return b.rollbackTrans(err); });
    }
    // The request being served, cancelled as its waiter's cancel is.
    void cancel() override
    {
        if (auto request = line_->serving()) request->cancel();
    }

    ProviderConnection* backend() const { return &line_->backend(); }
    int waiting() const { return line_->waiting(); }
    bool servedStopped() const
    {
        const auto request = line_->serving();
        return request && request->stopped().load(std::memory_order_acquire);
    }
    bool idle() const { return line_->waiting() == 0 && !line_->serving(); }

private:
    // Puts `work` in the line and waits for it. The caller's values are the work's until it
    // is done: the caller waits, and touches none of them meanwhile. Taken out unserved (a
    // cancel), nothing was sent and `err` says so; cancelled while served, what failed failed
    // because of the cancel and `err` says so too, or that it was given up.
    enum class Stoppable { Yes, No };
    template <class Work>
    bool run(Error* err, Work&& work, Stoppable stoppable = Stoppable::Yes)
    {
        if (!thread_.joinable()) {
            if (err) *err = noThread_;
            return false;
        }
        bool answer = false;
        const std::thread::id caller = std::this_thread::get_id();
        auto request = std::make_shared<Request>(line_, [&, caller] {
            ProviderConnection& b = line_->backend();
            requester = caller;
            answer = work(b);
            open_.store(b.isOpen(), std::memory_order_release);
            requester = std::thread::id();
        }, stoppable == Stoppable::Yes);
        // A quit the user has asked for meanwhile ends the program before this goes out.
        ui::beforeHandoff();
        line_->make(request);
        ui::waitFor(*request);
        if (!err) return answer;
        if (!request->served())
            *err = cancelledError(false);
        else if (!answer && request->givenUp())
            *err = givenUpError();
        else if (!answer && request->stopped() && !isCancelled(*err))
            *err = cancelledError(err->reachedServer);
        return answer;
    }

    std::shared_ptr<Line> line_;
    std::atomic<bool> open_{false};
    std::thread thread_;
    Error noThread_;
};
} // namespace

std::unique_ptr<ProviderConnection> onItsOwnThread(std::unique_ptr<ProviderConnection> backend)
{
    return std::make_unique<OwnThread>(std::move(backend));
}

ProviderConnection* runBackend(ProviderConnection* backend)
{
    const auto* own = dynamic_cast<const OwnThread*>(backend);
    return own ? own->backend() : backend;
}

namespace test {
std::thread::id requestingThread()
{
    return requester != std::thread::id() ? requester : std::this_thread::get_id();
}

int waitingRequests(ProviderConnection& own)
{
    const auto* line = dynamic_cast<const OwnThread*>(&own);
    return line ? line->waiting() : 0;
}

bool servedRequestStopped(ProviderConnection& own)
{
    const auto* line = dynamic_cast<const OwnThread*>(&own);
    return line && line->servedStopped();
}

bool lineIdle(ProviderConnection& own)
{
    const auto* line = dynamic_cast<const OwnThread*>(&own);
    return !line || line->idle();
}

void failThreadStarts(bool on) { threadStartsFail.store(on, std::memory_order_relaxed); }
}

} // namespace db
