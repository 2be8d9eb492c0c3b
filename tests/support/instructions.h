// The MIPS32 instructions that the tests watch for, since the board has no caches to show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/board.h"

// What the instruction `word`, about to run, does to coprocessor 0, the caches or the pipeline:
// "mtc0 12 10000000", "cache 15 81800000", "sync", "ehb", "jr.hb". Empty for any other.
std::string system_effect(const emulator::Board& board, uint32_t word);

std::string mtc0_effect(uint32_t number, uint32_t value);

// Both cache operations for each line from `first` up to `end`, the data cache's first.
std::vector<std::string> cache_effects(uint32_t first, uint32_t end);

constexpr uint32_t nop = 0;

constexpr bool is_plain_register_jump(uint32_t word) {
    return (word & 0xFC1FFFFF) == 0x00000008;
}
