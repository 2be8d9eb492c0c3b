/*
 * Checks how a run on the simulated board is judged. The first test goes through make run and
 * reads its exit status and output. The second places a few instructions in a new board for each
 * case and looks at the outcome of the call.
 */
#include "tests/support/images.h"
#include "tests/support/instructions.h"

namespace {

using testing::HasSubstr;

TEST(Run, ShowsTheBootAndFailsOnAHalt) {
    const Scratch scratch;
    const std::string out = "OUT=" + scratch.path("boot.elf");

    const CommandResult demo = run_command({"make", "run", out});
    EXPECT_TRUE(demo.succeeded);
    EXPECT_THAT(demo.output, HasSubstr("Kernel:     the demo kernel, "));
    EXPECT_THAT(demo.output, HasSubstr("Starting kernel at 80060000...\n\r\n\rDemo kernel: "
                                       "a0=00000002 a1=80001000 a2=80002000 a3=04000000\n\r"));

    // These bytes are no program, yet the run succeeds, so what such a kernel does after the
    // hand-off does not count.
    const std::string not_code = scratch.file("kernel", Bytes(64, 0xFF));
    const CommandResult exported = run_command({"KERNEL=" + not_code, "make", "run", out});
    EXPECT_TRUE(exported.succeeded);
    EXPECT_THAT(exported.output, HasSubstr("Kernel:     " + not_code + ", 64 bytes"));

    const std::string header_only = scratch.file("stream", filler_stream(13));
    const CommandResult halt = run_command({"make", "run", out, "STREAM=" + header_only});
    EXPECT_FALSE(halt.succeeded);
    EXPECT_THAT(halt.output, HasSubstr("System halted!\n\rerror: the loader halted"));
}

TEST(Run, TellsAFaultFromAHalt) {
    constexpr uint32_t program = 0x80100000, spin = 0x1000FFFF, uart = 0xB8020000;
    // 0x84000000 is the first address past the 64 MiB that start at 0x80000000.
    const struct {
        const char* what;
        uint32_t instruction;
        uint32_t a0;
        Outcome outcome;
    } cases[] = {
        {"nothing", nop, 0, Outcome::halted},
        {"break", 0x0000000D, 0, Outcome::faulted},
        {"load beyond memory", 0x8C820000, 0x84000000, Outcome::faulted},
        {"unaligned load", 0x8C820000, program + 1, Outcome::faulted},
        {"jump beyond memory", 0x00800008, 0x84000000, Outcome::faulted},
        {"byte store to the UART", 0xA0800000, uart, Outcome::faulted},
        {"store to another UART register", 0xAC800000, uart + 4, Outcome::faulted},
    };
    for (const auto& [what, instruction, argument, outcome] : cases) {
        Board board;
        // The first nop fills the delay slot when the instruction is a jump. spin is a branch to
        // itself with the last nop in its slot, and the board reports reaching it as a halt.
        board.write_words(program, {instruction, nop, spin, nop});
        EXPECT_EQ(board.call(program, {argument}), outcome) << what;
    }
}

}  // namespace
