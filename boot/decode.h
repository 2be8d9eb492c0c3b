// The two things that the loader asks of the LZMA decoder.
#pragma once

#include <stdint.h>

#include "boot/state.h"
#include "boot/stream_format.h"

// Sets lc, lp and pb. Fails, with nothing set, for a first byte of 225 or more.
[[nodiscard]] bool decode_properties(volatile DecodeState& decode_state,
                                     const uint8_t (&properties)[stream_properties_size]);

// Decodes range-coded data until the output is full or an end marker is met; the output is its own
// window. Fails when the input runs out or a match reaches before the output's start.
[[nodiscard]] bool decode_stream(const volatile DecodeState& decode_state, const uint8_t* input,
                                 uint32_t input_size, uint8_t* output, uint32_t output_size);
