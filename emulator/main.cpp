// Boots an image on the emulated board and shows its console. Succeeds only on a hand-off.

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/board.h"

using namespace emulator;

namespace {

// Four values that are easy to tell apart; the loader gives them no meaning.
constexpr BootArguments boot_arguments = {0x00000002, 0x80001000, 0x80002000, 0x04000000};

void show_character(const Access& access) {
    if (access.is_store) {
        std::putchar(static_cast<uint8_t>(access.value));
        std::fflush(stdout);
    }
}

void expect(const Board& board, const std::string& who, Outcome outcome, Outcome expected) {
    if (outcome != expected) {
        const std::string detail = outcome == Outcome::faulted ? ": " + board.fault() : "";
        throw std::runtime_error(who + " " + describe(outcome) + detail);
    }
}

}  // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool run_kernel = args.size() == 2 && args[0] == "--run-kernel";
    if (args.size() != 1 && !run_kernel) {
        throw std::runtime_error("usage: board [--run-kernel] IMAGE");
    }

    Board board;
    board.on_uart_access = show_character;
    const Segment segment = segment_of(read_file("boot image", args.back()));
    expect(board, "the loader", board.boot(segment, boot_arguments), Outcome::handed_off);
    const auto instructions = static_cast<unsigned long long>(board.instructions());
    if (run_kernel) {  // For a kernel that ends by spinning, as the demo kernel does.
        expect(board, "the kernel", board.resume_at_load_address(), Outcome::halted);
    }
    std::printf("The loader handed off to the kernel after %llu instructions.\n", instructions);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
}
