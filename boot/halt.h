#pragma once

#include "boot/messages.h"
#include "console/console.h"

// Says so on the console and spins until the board is reset. Always inlined: a frame of its own
// would make the path of a refused header the deepest of the loader, at over 512 bytes.
[[noreturn, gnu::always_inline]] inline void halt_system() {
    console_print(message::halted);
    for (;;) {
    }
}
