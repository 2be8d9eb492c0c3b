#include "console/console.h"
#include "console/uart.h"

int32_t console_write(uint32_t /*opaque*/, const char* chars, int32_t count) {
    if (count == 1 && chars[0] == '\0') {
        return 0;
    }
    for (; count > 0; --count) {
        const auto character = static_cast<int8_t>(*chars++);
        uart_tx_char(character);
        if (character == '\n') {
            uart_tx_char('\r');
        }
    }
    return 0;
}
