#include "emulator/board.h"

#include <elf.h>
#include <endian.h>
#include <sys/mman.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "boot/memory_map.h"
#include "console/uart.h"

namespace emulator {
namespace {

constexpr uint32_t page_size = 0x1000;
constexpr uint32_t uart_address = uart::uncached_window + uart::physical_base;
constexpr uint32_t branch_to_itself = 0x1000FFFF;

// `call` keeps below the load address, where the loader touches nothing.
constexpr uint32_t caller_address = load_address - page_size;
constexpr uint32_t caller_stack = caller_address - page_size;

void check(uc_err error) {
    if (error != UC_ERR_OK) {
        throw std::runtime_error(std::string("emulator: ") + uc_strerror(error));
    }
}

// A private view of one filled file: a board pays only for the pages that it touches.
uint8_t* map_memory() {
    static const int filled = [] {
        const int file = memfd_create("board memory", MFD_CLOEXEC);
        const Bytes fill(Board::memory_size, Board::memory_fill);
        return write(file, fill.data(), fill.size()) == Board::memory_size ? file : -1;
    }();
    void* memory =
        mmap(nullptr, Board::memory_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, filled, 0);
    check(memory == MAP_FAILED ? UC_ERR_NOMEM : UC_ERR_OK);
    return static_cast<uint8_t*>(memory);
}

uc_engine* open_engine() {
    uc_engine* engine = nullptr;
    check(
        uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    return engine;
}

template <typename Callback>
uc_hook hook_everywhere(uc_engine* engine, int type, Callback* callback, Board* board) {
    uc_hook hook;
    check(uc_hook_add(engine, &hook, type, reinterpret_cast<void*>(callback), board, 1, 0));
    return hook;
}

Board& board_at(void* user_data) {
    return *static_cast<Board*>(user_data);
}

std::string hex(uint32_t value) {
    char text[sizeof "0x12345678"];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

void require_of_image(bool holds) {
    if (!holds) {
        throw std::runtime_error("not a big-endian MIPS32 ELF file with one loadable segment");
    }
}

Bytes slice(const Bytes& file, size_t offset, size_t size) {
    require_of_image(offset + size <= file.size());
    return Bytes(file.data() + offset, file.data() + offset + size);
}

template <typename Record>
Record record_at(const Bytes& file, size_t offset) {
    Record record;
    std::memcpy(&record, slice(file, offset, sizeof record).data(), sizeof record);
    return record;
}

}  // namespace

const char* describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::handed_off:
            return "handed off to the kernel";
        case Outcome::returned:
            return "returned";
        case Outcome::halted:
            return "halted";
        case Outcome::faulted:
            return "faulted";
        case Outcome::timed_out:
            return "ran without end";
    }
    return "";
}

Segment segment_of(const Bytes& boot_image) {
    const auto header = record_at<Elf32_Ehdr>(boot_image, 0);
    require_of_image(std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     header.e_ident[EI_CLASS] == ELFCLASS32 &&
                     be16toh(header.e_machine) == EM_MIPS && be16toh(header.e_phnum) == 1);
    const auto segment = record_at<Elf32_Phdr>(boot_image, be32toh(header.e_phoff));
    require_of_image(be32toh(segment.p_type) == PT_LOAD);
    return {be32toh(segment.p_paddr), be32toh(header.e_entry),
            slice(boot_image, be32toh(segment.p_offset), be32toh(segment.p_filesz))};
}

Board::Board()
    : memory_(map_memory(), [](uint8_t* memory) { munmap(memory, memory_size); }),
      engine_(open_engine(), [](uc_engine* engine) { uc_close(engine); }) {
    uc_engine* engine = engine_.get();
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_24KC));
    check(uc_mem_map_ptr(engine, 0, memory_size, UC_PROT_ALL, memory_.get()));

    const auto load = [](uc_engine*, uint64_t offset, unsigned size, void* board) -> uint64_t {
        return board_at(board).access_uart({false, uart_address + uint32_t(offset), size, 0});
    };
    const auto store = [](uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* board) {
        board_at(board).access_uart({true, uart_address + uint32_t(offset), size, uint32_t(value)});
    };
    check(uc_mmio_map(engine, uart::physical_base, page_size, load, this, store, this));

    const auto step = [](uc_engine*, uint64_t address, uint32_t, void* board) {
        board_at(board).step(uint32_t(address));
    };
    hook_everywhere(engine, UC_HOOK_CODE, +step, this);
}

size_t Board::offset_of(uint32_t address, size_t size) const {
    const size_t offset = address - memory_start;
    if (offset + size > memory_size) {
        throw std::runtime_error("the board has no memory for the bytes from " + hex(address));
    }
    return offset;
}

void Board::write(uint32_t address, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), memory_.get() + offset_of(address, bytes.size()));
}

void Board::write_words(uint32_t address, const std::vector<uint32_t>& words) {
    for (const uint32_t word : words) {
        const uint32_t stored = htobe32(word);
        std::memcpy(&memory_[offset_of(address, sizeof stored)], &stored, sizeof stored);
        address += sizeof stored;
    }
}

Bytes Board::read(uint32_t address, uint32_t size) const {
    const uint8_t* first = memory_.get() + offset_of(address, size);
    return Bytes(first, first + size);
}

uint32_t Board::read_word(uint32_t address) const {
    uint32_t stored;
    std::memcpy(&stored, &memory_[offset_of(address, sizeof stored)], sizeof stored);
    return be32toh(stored);
}

uint32_t Board::reg(uint32_t number) const {
    uint32_t value = 0;
    check(uc_reg_read(engine_.get(), static_cast<int>(UC_MIPS_REG_0 + number), &value));
    return value;
}

void Board::set_reg(uint32_t number, uint32_t value) {
    check(uc_reg_write(engine_.get(), static_cast<int>(UC_MIPS_REG_0 + number), &value));
}

BootArguments Board::arguments() const {
    return {reg(a0), reg(a0 + 1), reg(a0 + 2), reg(a0 + 3)};
}

Outcome Board::boot(const Segment& segment, const BootArguments& arguments) {
    write(segment.address, segment.bytes);
    for (uint32_t i = 0; i < arguments.size(); ++i) {
        set_reg(a0 + i, arguments[i]);
    }
    return run_from(segment.entry);
}

Outcome Board::resume_at_load_address() {
    return run_from(load_address);
}

Outcome Board::call(uint32_t routine, const std::vector<uint32_t>& arguments) {
    // The first four words travel in registers; their places on the stack are left unset.
    for (uint32_t i = 0; i < arguments.size(); ++i) {
        if (i < std::tuple_size_v<BootArguments>) {
            set_reg(a0 + i, arguments[i]);
        } else {
            write_words(caller_stack + i * uint32_t{sizeof arguments[i]}, {arguments[i]});
        }
    }
    set_reg(sp, caller_stack);
    set_reg(ra, caller_address);
    return run_from(routine);
}

Outcome Board::run_from(uint32_t address) {
    uc_engine* engine = engine_.get();
    // Watching memory slows every access, so the hook is there only when somebody looks.
    const auto watch = [](uc_engine*, uc_mem_type type, uint64_t at, int size, int64_t value,
                          void* board) {
        const Access access = {type == UC_MEM_WRITE, uint32_t(at), uint32_t(size), uint32_t(value)};
        if (access.address - uart_address >= page_size) {
            board_at(board).on_memory_access(access);
        }
    };
    std::optional<uc_hook> watching;
    if (on_memory_access) {
        watching = hook_everywhere(engine, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, +watch, this);
    }

    outcome_.reset();
    instructions_before_run_ = instructions_;
    const uc_err error = uc_emu_start(engine, address, 0, 0, 0);
    if (!outcome_) {
        stop_at_fault(error == UC_ERR_OK ? "the processor stopped" : uc_strerror(error));
    }
    if (watching) {
        check(uc_hook_del(engine, *watching));
    }
    return *outcome_;
}

void Board::step(uint32_t address) {
    if (outcome_) {
        return;  // The engine does not stop between a branch and its delay slot.
    }
    if (address == load_address && instructions_ != instructions_before_run_) {
        return stop(Outcome::handed_off);
    }
    if (address == caller_address) {
        return stop(Outcome::returned);
    }
    if (address - memory_start >= memory_size || address % sizeof(uint32_t) != 0) {
        return stop_at_fault("a jump to " + hex(address));
    }
    const uint32_t word = read_word(address);
    if (word == branch_to_itself) {
        return stop(Outcome::halted);
    }
    if (instructions_ >= instruction_limit) {
        return stop(Outcome::timed_out);
    }
    ++instructions_;
    last_address_ = address;
    if (on_instruction) {
        on_instruction(address, word);
    }
}

uint32_t Board::access_uart(Access access) {
    const uint32_t offset =
        access.is_store ? uart::transmit_holding_offset : uart::line_status_offset;
    if (access.address != uart_address + offset || access.size != sizeof(uint32_t)) {
        stop_at_fault("an access that the UART does not expect, at " + hex(access.address));
    } else if (access.is_store) {
        console_ += static_cast<char>(access.value);
    } else {
        access.value = line_status ? line_status() : uart::transmit_holding_empty;
    }
    if (on_uart_access) {
        on_uart_access(access);
    }
    return access.value;
}

void Board::stop(Outcome outcome) {
    outcome_ = outcome;
    uc_emu_stop(engine_.get());
}

void Board::stop_at_fault(const std::string& what) {
    fault_ = what + ", after the instruction at " + hex(last_address_);
    stop(Outcome::faulted);
}

}  // namespace emulator
