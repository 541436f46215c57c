// The test programs' watchdog. ctest stops a program that outlasts its limit without a word of
// where it was, and Qt Test's own watchdog counts from each function's start, so it speaks
// before ctest only for a hang that begins early. Given PLEXA_TEST_DEADLINE, seconds from the
// program's start set below ctest's limit, a thread of its own reports the test function and
// row still running then as failed, and aborts the program: a hang is named wherever it
// begins. Linked into every test program; without the variable it does nothing.
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class Watchdog {
public:
    Watchdog()
    {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("PLEXA_TEST_DEADLINE", &ok);
        if (!ok || seconds <= 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        thread_ = std::thread([this, deadline, seconds] {
            std::unique_lock lock(mutex_);
            if (ended_.wait_until(lock, deadline, [this] { return ending_; })) return;
            // The function and row are Qt Test's, alive while they run; read once, at the end.
            const char* function = QTest::currentTestFunction();
            const char* row = QTest::currentDataTag();
            std::fflush(stdout);
            std::fprintf(stderr, "FAIL!  : %s(%s) still running %d s after the program started: stopped\n",
                         function ? function : "(between functions)", row ? row : "", seconds);
            std::fflush(stderr);
            std::abort();
        });
    }
    ~Watchdog()
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::thread thread_;
};

const Watchdog watchdog;

} // namespace
