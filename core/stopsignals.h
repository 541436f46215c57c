#pragma once
// SIGINT and SIGTERM end the program as its own "Salir" does (ui::endProgram), on the event
// loop's thread: the signal handler only writes a byte to a socket the loop watches, and
// leaves errno as it found it. The loop reads every byte there before it ends the program,
// so signals that came together end it once. The socket pair never blocks (a handler that
// finds it full writes nothing: a byte is already waiting) and is closed in the programs
// started from this one.

#include <utility>

class QCoreApplication;

namespace core {

// Installs the handlers; false, and the signals left as they were, when the socket pair
// cannot be made. Once per program: a second call does nothing more.
bool endOnStopSignals(QCoreApplication& app);
// The socket pair's ends (read, write); -1 while the handlers are not installed.
std::pair<int, int> stopSignalSocket();

} // namespace core
