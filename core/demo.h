#pragma once
// The demo a person tries with no server (`plexa --demo`, the menu's "Plexa (demostración)"):
// the embedded stand-in on a demo database, with settings of the demo's own, both in the
// user's data folder and made on its first start.

#include <QString>

namespace core {

// The demo's folder: $XDG_DATA_HOME/plexa/demo, or ~/.local/share/plexa/demo.
QString demoFolder();

// Makes the demo's folders and writes its settings: the demo installation's deployment
// values at every start, the saved server (the demo installation's) on the first. Points
// the program at them through PLEXA_LOCAL_DB and PLEXA_SETTINGS_DIR, so that a copy the
// program starts afresh is the demo too. Empty when done, else the message that says what
// could not be made.
QString prepareDemo();

} // namespace core
