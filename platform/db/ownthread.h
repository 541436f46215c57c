#pragma once
// A backend run on a thread of its own: the connection's requests are handed to that thread,
// one at a time in the order they are made, and the thread that made each waits for its
// answer (ui::waitFor): a window keeps painting while the server works.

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
}

} // namespace db
