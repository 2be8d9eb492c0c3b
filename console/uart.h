// The board's 16550-compatible UART. The first stage leaves it ready to transmit.
#pragma once

#include <stdint.h>

namespace uart {

constexpr uint32_t physical_base = 0x18020000;
constexpr uint32_t uncached_window = 0xA0000000;

constexpr uint32_t transmit_holding_offset = 0x00;
constexpr uint32_t line_status_offset = 0x14;
constexpr uint32_t transmit_holding_empty = 0x20;

}  // namespace uart

extern "C" void uart_tx_char(int32_t character);
