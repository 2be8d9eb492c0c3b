// A first stage for QEMU's Malta board. QEMU has loaded the boot image, and enters this code with
// the kernel's command line in a0 to a3.
//
// Malta has no UART where the loader expects one. A network card's registers are put there instead:
// the one at the line status offset reads back what was written, and QEMU's trace shows the stores.

#include <stdint.h>

#include "boot/memory_map.h"
#include "console/uart.h"

namespace {

// The GT-64120 system controller. Its own registers are little-endian.
constexpr uint32_t controller = 0xBBE00000;
constexpr uint32_t pci_memory_window = controller + 0x80;
constexpr uint32_t pci_config_address = controller + 0xCF8;
constexpr uint32_t pci_config_data = controller + 0xCFC;
constexpr uint32_t window_shift = 21;
constexpr uint32_t config_enable = 0x80000000;

constexpr uint32_t card = 0x12 << 11;  // The slot that tests/linux/boot gives it.
constexpr uint32_t card_command = 0x04;
constexpr uint32_t card_base_address = 0x10;
constexpr uint32_t command_memory_enable = 2;

void store(uint32_t address, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(address) = value;
}

void configure_card(uint32_t offset, uint32_t value) {
    store(pci_config_address, __builtin_bswap32(config_enable | card | offset));
    store(pci_config_data, value);
}

}  // namespace

// QEMU's boot code leaves a stack.
extern "C" void first_stage(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    store(pci_memory_window, __builtin_bswap32(uart::physical_base >> window_shift));
    configure_card(card_base_address, uart::physical_base);
    configure_card(card_command, command_memory_enable);
    store(uart::uncached_window + uart::physical_base + uart::line_status_offset,
          uart::transmit_holding_empty);
    reinterpret_cast<decltype(&first_stage)>(load_address)(a0, a1, a2, a3);
}
