#include "boot/halt.h"

#include "boot/messages.h"
#include "console/console.h"

void halt_system() {
    console_print(message::halted);
    for (;;) {
    }
}
