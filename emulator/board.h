// The emulated board: a 24Kc processor, memory, the UART, and the part of the first stage.
// It has no caches, so cache operations show only as instructions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/files.h"

struct uc_struct;

namespace emulator {

using BootArguments = std::array<uint32_t, 4>;

enum class Outcome {
    handed_off,  // Control came to the load address; the kernel's first instruction has not run.
    returned,    // The routine given to `call` returned.
    halted,      // The processor spins on a branch to itself.
    faulted,     // An exception, or an access that the board does not answer.
    timed_out,   // `instruction_limit` is used up.
};

const char* describe(Outcome outcome);

// General registers, by their numbers.
enum Register : uint32_t { v0 = 2, a0 = 4, gp = 28, sp = 29, fp = 30, ra = 31 };

struct Access {
    bool is_store;
    uint32_t address;
    uint32_t size;
    uint32_t value;  // For memory, that of a store only.

    bool operator==(const Access&) const = default;
};

struct Segment {
    uint32_t address;
    uint32_t entry;
    Bytes bytes;
};

// The one loadable segment of a boot image. Throws if the file is not such an image.
Segment segment_of(const Bytes& boot_image);

class Board {
  public:
    static constexpr uint32_t memory_start = 0x80000000;
    static constexpr uint32_t memory_size = 64 << 20;
    // Real memory does not come up as zeros either.
    static constexpr uint8_t memory_fill = 0xA5;

    Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Addresses are those of the cached window.
    void write(uint32_t address, const Bytes& bytes);
    void write_words(uint32_t address, const std::vector<uint32_t>& words);
    Bytes read(uint32_t address, uint32_t size) const;
    uint32_t read_word(uint32_t address) const;

    uint32_t reg(uint32_t number) const;
    void set_reg(uint32_t number, uint32_t value);
    BootArguments arguments() const;

    // What a first stage does: place the segment, set a0 to a3, jump to the entry.
    Outcome boot(const Segment& segment, const BootArguments& arguments);
    // Goes on from a hand-off.
    Outcome resume_at_load_address();
    // Calls one routine by the o32 convention, on a stack below the load address.
    Outcome call(uint32_t routine, const std::vector<uint32_t>& arguments);

    const std::string& console() const { return console_; }
    const std::string& fault() const { return fault_; }
    uint64_t instructions() const { return instructions_; }

    // Several times what the largest kernel takes when it does not compress at all.
    uint64_t instruction_limit = 20'000'000'000;
    // Gives the UART's line status for each load. Unset, the UART is always ready.
    std::function<uint32_t()> line_status;

    // Observers, to be set before a run. `on_instruction` is called before the instruction runs.
    std::function<void(uint32_t address, uint32_t word)> on_instruction;
    std::function<void(const Access&)> on_memory_access;
    std::function<void(const Access&)> on_uart_access;

  private:
    Outcome run_from(uint32_t address);
    void step(uint32_t address);
    uint32_t access_uart(Access access);
    void stop(Outcome outcome);
    void stop_at_fault(const std::string& what);
    size_t offset_of(uint32_t address, size_t size) const;

    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> memory_;
    std::unique_ptr<uc_struct, void (*)(uc_struct*)> engine_;
    std::string console_;
    std::string fault_;
    std::optional<Outcome> outcome_;
    uint64_t instructions_ = 0;
    uint64_t instructions_before_run_ = 0;
    uint32_t last_address_ = 0;
};

}  // namespace emulator
