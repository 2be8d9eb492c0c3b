#pragma once

#include "boot/messages.h"
#include "console/console.h"

// Says so on the console and spins until the board is reset. Always inlined: a frame of its own
// would take a refused header, the loader's deepest path, over 512 bytes of stack.
[[noreturn, gnu::always_inline]] inline void halt_system() {
    console_print(message::halted);
    for (;;) {
    }
}
