// The header of an LZMA-alone stream, for the loader and the host tool alike: the properties byte,
// a 32-bit dictionary size and a 64-bit uncompressed size, both little-endian.
#pragma once

#include <stdint.h>

constexpr uint32_t stream_properties_size = 5;
constexpr uint32_t stream_size_half = 4;
constexpr uint32_t stream_header_size = stream_properties_size + 2 * stream_size_half;
