// What an image must keep to if it is to boot. Each check throws one line: value and limit.
#pragma once

#include <cstdint>

#include "image/files.h"

struct StreamHeader {
    uint32_t lc;
    uint32_t lp;
    uint32_t kernel_size;
};

void check_kernel_size(uint64_t size);

// For a stream that is too long whatever loader stands before it.
void check_stream_size(uint64_t size);

StreamHeader checked_header(const Bytes& stream);

void check_raw_image_size(uint64_t size);

// The end of `prob_table`, the highest thing that the loader writes.
uint32_t memory_end(uint32_t raw_image_size, const StreamHeader& header);
