#pragma once
// A backend run on a thread of its own: the connection's requests, from any thread, wait in
// one line and that thread serves them one at a time in the order they were made, each to
// its end before the next; the thread that made each waits for its answer (ui::waitFor): a
// window keeps painting while the server works. A request cancelled while it waits its turn
// leaves the line unsent; the one being served is cancelled in the driver, from a thread of
// the cancel's own. When the system has no thread to give, every request fails with that
// recorded as its error: nothing is thrown.

#include "platform/db/provider.h"

#include <thread>

namespace db {

std::unique_ptr<ProviderConnection> onItsOwnThread(std::unique_ptr<ProviderConnection> backend);
// The backend a connection's own thread runs; `backend` itself when it runs on none.
ProviderConnection* runBackend(ProviderConnection* backend);

namespace test {
// The thread whose request the calling thread serves: the one that made it, when the caller
// is a connection's own thread; the caller itself otherwise.
std::thread::id requestingThread();
// How many requests made of `own` (a backend of onItsOwnThread) wait for their turn, the one
// being served not counted.
int waitingRequests(ProviderConnection& own);
// Whether the request `own` serves now has been cancelled (false when it serves none).
bool servedRequestStopped(ProviderConnection& own);
// Whether `own` has no request left: none waiting, none being served.
bool lineIdle(ProviderConnection& own);
// Every thread a connection's line would start from now on (its own, a cancel's) fails to
// start, as std::thread does when the system has none to give.
void failThreadStarts(bool on);
}

} // namespace db
