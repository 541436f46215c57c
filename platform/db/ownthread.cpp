#include "platform/db/ownthread.h"

#include "platform/ui/handoff.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace db {

namespace {
thread_local std::thread::id requester;

// One request handed over: done once its thread has run it.
class Request final : public ui::Handoff {
public:
    explicit Request(std::shared_ptr<ProviderConnection> backend) : backend_(std::move(backend)) {}

    bool done() const override { return done_.load(std::memory_order_acquire); }
    void whenDone(std::function<void()> wake) override
    {
        std::lock_guard hold(lock_);
        wake_ = std::move(wake);
        if (wake_ && done_.load(std::memory_order_relaxed)) wake_();
    }
    void cancel() override
    {
        if (done()) return;
        // The driver's cancel may wait for the request's own thread: never on the caller's.
        std::thread([backend = backend_] { backend->cancel(); }).detach();
    }
    void finish()
    {
        std::lock_guard hold(lock_);
        done_.store(true, std::memory_order_release);
        if (wake_) wake_();
    }

private:
    std::shared_ptr<ProviderConnection> backend_;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::function<void()> wake_;
};

class OwnThread final : public ProviderConnection {
public:
    explicit OwnThread(std::unique_ptr<ProviderConnection> backend)
        : backend_(std::move(backend)), thread_([this] { serve(); })
    {
    }
    ~OwnThread() override
    {
        {
            std::lock_guard hold(lock_);
            stop_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    bool open(const ConnectionProperties& props, Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.open(props, err); });
    }
    void close() override
    {
        run([](ProviderConnection& b) {
            b.close();
            return true;
        });
    }
    bool isOpen() const override { return open_.load(std::memory_order_acquire); }
    bool setCatalog(const QString& name, Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.setCatalog(name, err); });
    }
    bool execute(const QString& text, CommandType type, ParameterList& params, int timeoutSeconds,
                 std::vector<RecordsetPtr>& results, Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.execute(text, type, params, timeoutSeconds, results, err); });
    }
    bool linkAlive() override
    {
        return run([](ProviderConnection& b) { return b.linkAlive(); });
    }
    bool beginTrans(Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.beginTrans(err); });
    }
    bool commitTrans(Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.commitTrans(err); });
    }
    bool rollbackTrans(Error& err) override
    {
        return run([&](ProviderConnection& b) { return b.rollbackTrans(err); });
    }
    void cancel() override { backend_->cancel(); }

    ProviderConnection* backend() const { return backend_.get(); }

private:
    // Hands `work` to the connection's thread and waits for it there. The caller's values
    // are the work's until it is done: the caller waits, and touches none of them meanwhile.
    template <class Work>
    bool run(Work&& work)
    {
        bool answer = false;
        auto request = std::make_shared<Request>(backend_);
        const std::thread::id caller = std::this_thread::get_id();
        {
            std::lock_guard hold(lock_);
            job_ = [&, caller] {
                requester = caller;
                answer = work(*backend_);
                open_.store(backend_->isOpen(), std::memory_order_release);
                requester = std::thread::id();
            };
            request_ = request;
        }
        ready_.notify_one();
        ui::waitFor(*request);
        return answer;
    }

    void serve()
    {
        for (;;) {
            std::function<void()> job;
            std::shared_ptr<Request> request;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [&] { return stop_ || job_; });
                if (!job_) return;
                job = std::exchange(job_, {});
                request = std::exchange(request_, {});
            }
            job();
            request->finish();
        }
    }

    std::shared_ptr<ProviderConnection> backend_;
    std::atomic<bool> open_{false};
    std::mutex lock_;
    std::condition_variable ready_;
    std::function<void()> job_;
    std::shared_ptr<Request> request_;
    bool stop_ = false;
    std::thread thread_;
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
}

} // namespace db
