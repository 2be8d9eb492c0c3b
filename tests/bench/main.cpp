// Boots one image and prints the figures for speed and size. Fails if one misses its limit.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "boot/memory_map.h"
#include "emulator/board.h"
#include "tests/support/shell.h"

using namespace emulator;

int main(int argc, char** argv) try {
    if (argc != 3) {
        throw std::runtime_error("usage: benchmark IMAGE KERNEL");
    }
    const Segment image = segment_of(read_file("boot image", argv[1]));
    const Bytes kernel = read_file("kernel", argv[2]);
    const auto kernel_size = static_cast<uint32_t>(kernel.size());

    Board board;
    uint32_t lowest_sp = UINT32_MAX;
    board.on_instruction = [&](uint32_t address, uint32_t) {
        if (address >= link_address) {
            lowest_sp = std::min(lowest_sp, board.reg(sp));
        }
    };
    if (board.boot(image, {}) != Outcome::handed_off ||
        board.read(load_address, kernel_size) != kernel) {
        throw std::runtime_error("the image did not hand off to the kernel that it was given");
    }

    const uint32_t loader_size = loader_symbol("stream_start") - link_address;
    const uint32_t stack_top = board.reg(sp) + STACK_HEADROOM;
    const struct {
        const char* name;
        int decimals;
        double value;
        double limit;
    } figures[] = {
        {"instructions per kernel byte", 2, double(board.instructions()) / kernel_size, 76.5},
        {"code and messages, bytes", 0, double(loader_size), 10'240},
        {"deepest stack use, bytes", 0, double(stack_top - lowest_sp), 511},
        {"compressed stream, bytes", 0, double(image.bytes.size() - loader_size), 589'000},
    };

    std::printf("\n%llu instructions from entry to hand-off\n",
                static_cast<unsigned long long>(board.instructions()));
    bool all_met = true;
    for (const auto& [name, decimals, value, limit] : figures) {
        std::printf("%-30s %8.*f   (at most %.*f)%s\n", name, decimals, value, decimals, limit,
                    value <= limit ? "" : "   MISSED");
        all_met &= value <= limit;
    }
    return all_met ? 0 : 1;
} catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
}
