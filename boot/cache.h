// The two hit-type cache operations that turn freshly written bytes into code that can be fetched.
#pragma once

#define HIT_WRITEBACK_INV_D 0x15
#define HIT_INVALIDATE_I 0x10

#ifdef __cplusplus
#include <stdint.h>

#include "boot/memory_map.h"

constexpr uint32_t cache_line_of(uint32_t address) {
    return address & ~(cache_line_size - 1);
}

inline void write_back_and_invalidate_data_line(uint32_t line) {
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_WRITEBACK_INV_D), "r"(line) : "memory");
}

inline void invalidate_instruction_line(uint32_t line) {
    asm volatile("cache %0, 0(%1)" : : "i"(HIT_INVALIDATE_I), "r"(line) : "memory");
}
#endif
