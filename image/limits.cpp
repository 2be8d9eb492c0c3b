#include "image/limits.h"

#include <stdexcept>
#include <string>

#include "boot/memory_map.h"
#include "boot/stream_format.h"

namespace {

using std::to_string;

// The properties byte is (pb * lp_values + lp) * lc_values + lc.
constexpr uint32_t lc_values = 9;
constexpr uint32_t lp_values = 5;
constexpr uint32_t pb_values = 5;
constexpr uint32_t properties_values = lc_values * lp_values * pb_values;

constexpr uint32_t size_not_stored = UINT32_MAX;

constexpr uint32_t table_fixed_words = 1846;
constexpr uint32_t table_words_per_literal_context = 768;

void refuse_if(bool broken, const std::string& why) {
    if (broken) {
        throw std::runtime_error(why);
    }
}

std::string kernel_limit() {
    return "it must be 1 to " + to_string(kernel_room) + " bytes, the kernel room";
}

void check_fits_kernel_room(const std::string& what, uint64_t size) {
    refuse_if(!fits_kernel_room(size),
              what + " is " + to_string(size) + " bytes; " + kernel_limit());
}

void check_copy_clears_source(const std::string& what, uint64_t size) {
    refuse_if(size > link_address - load_address,
              what + " is " + to_string(size) + " bytes; above " +
                  to_string(link_address - load_address) +
                  " bytes the image's copy would overlap its source");
}

// `startup` copies up to the state block, which lies on the next line boundary.
uint64_t copied_size(uint64_t raw_image_size) {
    return (raw_image_size + cache_line_size - 1) / cache_line_size * cache_line_size;
}

}  // namespace

void check_kernel_size(uint64_t size) {
    check_fits_kernel_room(size == 0 ? "the kernel is empty: its size" : "the kernel", size);
}

void check_stream_size(uint64_t size) {
    check_copy_clears_source("the stream alone", size);
}

StreamHeader checked_header(const Bytes& stream) {
    refuse_if(stream.size() < stream_header_size, "the stream is " + to_string(stream.size()) +
                                                      " bytes; its header alone needs " +
                                                      to_string(stream_header_size));
    const uint32_t properties = stream[0];
    refuse_if(properties >= properties_values, "the stream's properties byte is " +
                                                   to_string(properties) + "; it must be below " +
                                                   to_string(properties_values));

    uint32_t size = 0;
    for (uint32_t i = 0; i < stream_size_half; ++i) {
        size |= uint32_t{stream[stream_properties_size + i]} << (8 * i);
    }
    refuse_if(size == size_not_stored,
              "the stream's kernel size is not stored (0xffffffff); " + kernel_limit());
    check_fits_kernel_room("the stream's kernel size", size);
    return {properties % lc_values, properties / lc_values % lp_values, size};
}

void check_raw_image_size(uint64_t size) {
    check_copy_clears_source("the image, in whole cache lines,", copied_size(size));
}

uint32_t memory_end(uint32_t raw_image_size, const StreamHeader& header) {
    const uint64_t table =
        link_address + copied_size(raw_image_size) + state_block_size + stack_size;
    const uint32_t words =
        table_fixed_words + (table_words_per_literal_context << (header.lc + header.lp));
    return static_cast<uint32_t>(table + words * sizeof(uint32_t));
}
