#include <stdint.h>

#include "boot/cache.h"
#include "boot/decode.h"
#include "boot/halt.h"
#include "boot/link_symbols.h"
#include "boot/memory_map.h"
#include "boot/messages.h"
#include "boot/state.h"
#include "boot/stream_header.h"
#include "console/console.h"

namespace {

struct BootArguments {
    uint32_t a0, a1, a2, a3;
};

void print_banner() {
    console_print(message::title);
    console_print(message::subtitle);
}

// Writes over the image that the first stage loaded, which nothing needs any more.
void decompress_kernel() {
    console_print(message::decompressing);
    state.decode_state.table = prob_table;
    if (!decode_stream(state.decode_state, state.stream_next, state.stream_left,
                       reinterpret_cast<uint8_t*>(load_address), state.kernel_size)) {
        console_print(message::failed);
        console_print(message::data_error);
        halt_system();
    }
    console_print(message::done);
}

// Until this has run, a fetch from the kernel may see stale bytes. `size` is at least 1.
void make_caches_coherent(uint32_t start, uint32_t size) {
    const uint32_t last = cache_line_of(start + size - 1);
    for (uint32_t line = cache_line_of(start);; line += cache_line_size) {
        write_back_and_invalidate_data_line(line);
        invalidate_instruction_line(line);
        if (line == last) {
            break;
        }
    }
}

// A jump and not a call, with our frame released: C++ can promise neither.
[[noreturn]] void jump_to_kernel(uint32_t entry, const volatile BootArguments& arguments) {
    register uint32_t a0 asm("a0") = arguments.a0;
    register uint32_t a1 asm("a1") = arguments.a1;
    register uint32_t a2 asm("a2") = arguments.a2;
    register uint32_t a3 asm("a3") = arguments.a3;
    asm volatile(
        "move $sp, %0\n\t"
        "jr %1"
        :
        : "r"(initial_stack_pointer), "r"(entry), "r"(a0), "r"(a1), "r"(a2), "r"(a3)
        : "memory");
    __builtin_unreachable();
}

}  // namespace

// `startup` jumps here, at the link address, with a stack and a cleared state block.
extern "C" [[noreturn]] void boot_kernel(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    const volatile BootArguments arguments = {a0, a1, a2, a3};

    print_banner();
    state.kernel_addr = load_address;
    read_stream_header();
    decompress_kernel();

    const uint32_t entry = state.kernel_addr;
    make_caches_coherent(entry, state.kernel_size);
    console_print(message::starting, entry);
    jump_to_kernel(entry, arguments);
}
