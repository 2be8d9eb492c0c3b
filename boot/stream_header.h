#pragma once

#include <stdint.h>

extern "C" {

// Takes one byte of the stream. The caller knows that there is one.
uint32_t next_stream_byte();

// Sets `kernel_size` and lc, lp and pb, and leaves `stream_next` and `stream_left` at the
// range-coded data. Halts on a header that cannot be booted.
void read_stream_header();
}
