#include "console/uart.h"

namespace uart {
namespace {

volatile uint32_t& register_at(uint32_t offset) {
    return *reinterpret_cast<volatile uint32_t*>(uncached_window + physical_base + offset);
}

bool can_transmit() {
    return (register_at(line_status_offset) & transmit_holding_empty) != 0;
}

void transmit(int32_t character) {
    register_at(transmit_holding_offset) = static_cast<uint32_t>(character);
}

}  // namespace
}  // namespace uart

void uart_tx_char(int32_t character) {
    while (!uart::can_transmit()) {
    }
    uart::transmit(character);
    // The kernel may reset the UART: nothing of ours must be left in the holding register.
    while (!uart::can_transmit()) {
    }
}
