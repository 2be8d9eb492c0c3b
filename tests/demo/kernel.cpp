// The demo kernel: shows the boot arguments that reached it, then spins.

#include <stdint.h>

#include "console/console.h"

// It is too small to need a stack of its own, and stays on the one that the loader left.
extern "C" [[noreturn, gnu::section(".entry")]] void demo_kernel(uint32_t a0, uint32_t a1,
                                                                 uint32_t a2, uint32_t a3) {
    console_print("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    for (;;) {
    }
}
