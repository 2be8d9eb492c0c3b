// The state block: the loader's only static variables. `startup` clears it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "boot/memory_map.h"

struct DecodeState {
    uint32_t lc;
    uint32_t lp;
    uint32_t pb;
    uint32_t* table;
};

struct StateBlock {
    uint32_t stream_left;
    const uint8_t* stream_next;
    DecodeState decode_state;
    uint32_t kernel_size;
    uint32_t kernel_addr;
};

static_assert(sizeof(StateBlock) == state_block_size);
static_assert(offsetof(StateBlock, decode_state) == 8 && offsetof(StateBlock, kernel_size) == 24);

// Volatile, so that the words are written in program order and show how far a boot came.
extern volatile StateBlock state;
