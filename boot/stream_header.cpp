#include "boot/stream_header.h"

#include "boot/decode.h"
#include "boot/halt.h"
#include "boot/link_symbols.h"
#include "boot/memory_map.h"
#include "boot/messages.h"
#include "boot/state.h"
#include "boot/stream_format.h"
#include "console/console.h"

namespace {

uint32_t read_size_half() {
    uint32_t half = 0;
    for (uint32_t i = 0; i < stream_size_half; ++i) {
        half |= next_stream_byte() << (8 * i);
    }
    return half;
}

bool take_header() {
    if (state.stream_left < stream_header_size) {
        return false;
    }
    uint8_t properties[stream_properties_size];
    for (uint8_t& byte : properties) {
        byte = static_cast<uint8_t>(next_stream_byte());
    }
    state.kernel_size = read_size_half();
    read_size_half();  // The high half plays no part.
    return fits_kernel_room(state.kernel_size) && decode_properties(state.decode_state, properties);
}

}  // namespace

uint32_t next_stream_byte() {
    state.stream_left = state.stream_left - 1;
    const uint8_t* next = state.stream_next;
    const uint32_t byte = *next;
    state.stream_next = next + 1;
    return byte;
}

void read_stream_header() {
    state.stream_next = stream_start;
    state.stream_left =
        reinterpret_cast<uintptr_t>(stream_end) - reinterpret_cast<uintptr_t>(stream_start);
    if (!take_header()) {
        console_print(message::bad_properties);
        halt_system();
    }
}
