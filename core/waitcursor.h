#pragma once
// The busy cursor as a scope: a window shows it across one of its steps by holding a
// WaitCursor for the step; scopes nest, and the cursor goes off only when the outermost
// scope ends. Every core::Call::run() holds one too, so a call inside a window's step no
// longer turns the cursor off under it.
//
//     void ctxyz::cargar_lista() {
//         core::WaitCursor busy;          // on from the first call to the last row
//         core::Call a(...); a.run();     // still on after this call
//         ...
//     }                                   // off here
//
// Before a message a step turns the cursor off by hand (ui::setWaitCursor(false)); a later
// call of the same step shows it again, and the step's scope still ends it. A box turns it off
// while it waits for the user: the scopes opened under it (a timer's call) end it when they end.

namespace core {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // How many scopes are open now (0: none).
    static int depth();

private:
    int boxes_;  // the message boxes waiting for the user when it opened
};

} // namespace core
