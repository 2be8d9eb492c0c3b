// The fixed values of the memory map. The macros serve assembly and linker scripts; C++, on the
// board and on the host, uses the constants. All else follows from the image's size at the link.
#pragma once

#define LOAD_ADDRESS 0x80060000
#define LINK_ADDRESS 0x81800000
#define CACHE_LINE_SIZE 32
#define STATE_BLOCK_SIZE 32
#define STACK_SIZE 8192
// Above the initial stack pointer: the argument words that a caller owes its callee in o32.
#define STACK_HEADROOM 16

#ifdef __cplusplus
#include <stdint.h>

constexpr uint32_t load_address = LOAD_ADDRESS;
constexpr uint32_t link_address = LINK_ADDRESS;
constexpr uint32_t cache_line_size = CACHE_LINE_SIZE;
constexpr uint32_t state_block_size = STATE_BLOCK_SIZE;
constexpr uint32_t stack_size = STACK_SIZE;

constexpr uint32_t kernel_room = link_address - load_address;

// Any other size would run the decoder or the cache loop over the loader itself.
constexpr bool fits_kernel_room(auto size) {
    return size >= 1 && size <= kernel_room;
}
#endif
