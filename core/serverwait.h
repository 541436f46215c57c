#pragma once
// The program's face of a call that waits for the stand-in's own work: a read of a demo sales
// day not yet written waits for it in a modal box that tells the day and how far it is
// written, while the program keeps painting (ui::waitWithProgress).

#include "server/server.h"

#include <QString>

namespace core {

// The box's line for a wait that has come so far: "Preparando las ventas del día
// dd-mm-yyyy…" ("Preparando las ventas…" before the day is known).
QString waitText(const server::WaitProgress& p);
// Installs the program's waiter in the stand-in (server::setWaiter).
void showServerWaits();

} // namespace core
