// The test kernel's /init: says that user space runs, then resets the board, which ends QEMU.

#include <stdio.h>
#include <sys/reboot.h>
#include <termios.h>
#include <unistd.h>

int main() {
    puts("init: user space is running");
    fflush(stdout);
    tcdrain(STDOUT_FILENO);
    return reboot(RB_AUTOBOOT);
}
