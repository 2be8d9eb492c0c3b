#include "tests/support/instructions.h"

#include "tests/support/images.h"

namespace {

std::string cache_effect(uint32_t operation, uint32_t address) {
    return "cache " + hex(operation) + " " + hex(address);
}

}  // namespace

std::string mtc0_effect(uint32_t number, uint32_t value) {
    return "mtc0 " + std::to_string(number) + " " + hex(value);
}

std::string system_effect(const emulator::Board& board, uint32_t word) {
    const uint32_t opcode = word >> 26, rs = word >> 21 & 31, rt = word >> 16 & 31;
    const uint32_t rd = word >> 11 & 31;
    if (opcode == 0x2F) {
        return cache_effect(rt, board.reg(rs) + static_cast<uint32_t>(static_cast<int16_t>(word)));
    }
    if (opcode == 0x10) {
        const bool select_0 = (word & 0x7FF) == 0;
        return select_0 && rs == 4   ? mtc0_effect(rd, board.reg(rt))
               : select_0 && rs == 0 ? "mfc0 " + std::to_string(rd)
                                     : "cop0 " + hex(word);
    }
    if ((word & 0xFC00003F) == 0x0000000F) {
        return "sync";
    }
    if ((word & 0xFC00043E) == 0x00000408) {
        return "jr.hb";
    }
    return word == 0x000000C0 ? "ehb" : "";
}

std::vector<std::string> cache_effects(uint32_t first, uint32_t end) {
    std::vector<std::string> effects;
    for (uint32_t line = first; line < end; line += 32) {
        effects.push_back(cache_effect(0x15, line));
        effects.push_back(cache_effect(0x10, line));
    }
    return effects;
}
