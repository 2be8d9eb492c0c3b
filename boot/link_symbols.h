// Addresses that the link fixes (start/loader.ld), all in link space.
#pragma once

#include <stdint.h>

extern "C" {
extern const uint8_t stream_start[];
extern const uint8_t stream_end[];
extern uint8_t initial_stack_pointer[];
extern uint32_t prob_table[];
}
