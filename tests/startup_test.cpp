/*
 * Follows the loader from its entry to the first instruction of boot_kernel and compares each step
 * that has an effect. Hooks on the board record instructions, system operations and stores while a
 * small first stage enters the image with awkward processor settings. System operations and stores
 * go into one list, so their order can be checked as well as their presence. The test repeats this
 * for several image addresses and for several gaps between the stream and the state block.
 */
#include <algorithm>
#include <map>

#include "tests/support/images.h"
#include "tests/support/instructions.h"

namespace {

// What happened between the image's entry and the first instruction of boot_kernel.
struct Startup {
    std::vector<uint32_t> instructions;
    std::vector<std::string> effects;  // Stores among them: the copy must precede its cache lines.
    // 0 also stands for not read yet.
    uint32_t config_read = 0;
    bool arrived = false;
    std::map<uint32_t, uint32_t> registers;
    Bytes link_space;
};

const std::vector<uint32_t> kept_registers = {4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, gp, fp};

// The low byte is the register's number, so no two kept registers share a value. Register 4 gets
// 0x04040404 and 17 gets 0x91111111.
uint32_t marker_of(uint32_t number) {
    return 0x81010101 * number;
}

std::string store_effect(uint32_t address, uint32_t size) {
    return "store " + std::to_string(size) + " at " + hex(address);
}

void add_word_stores(std::vector<std::string>& effects, uint32_t first, uint32_t end) {
    for (uint32_t address = first; address < end; address += 4) {
        effects.push_back(store_effect(address, 4));
    }
}

// Enters through a first stage that leaves `status` behind, and every bit of K0 wrong.
Startup run_startup(Segment image, uint32_t status) {
    constexpr uint32_t first_stage = 0x80001000, t0 = 8, t1 = 9, t2 = 10;
    Board board;
    board.write_words(first_stage, {0x40886000,  // mtc0 t0, Status
                                    0x40898000,  // mtc0 t1, Config
                                    0x01400008,  // jr t2
                                    nop});
    board.set_reg(t0, status);
    // This sets K0 to binary 100, where the loader wants 011.
    board.set_reg(t1, 4);
    // Has to be read here, because image.entry is pointed at the first stage further down.
    board.set_reg(t2, image.entry);
    for (const uint32_t number : kept_registers) {
        board.set_reg(number, marker_of(number));
    }

    const Layout layout(image);
    const uint32_t boot_kernel = loader_symbol("boot_kernel");
    Startup seen;
    board.on_instruction = [&](uint32_t address, uint32_t word) {
        if (address == boot_kernel) {
            seen.arrived = true;
            for (uint32_t number = 0; number < 32; ++number) {
                seen.registers[number] = board.reg(number);
            }
            seen.link_space = board.read(link_base, layout.state_block + 32 - link_base);
            // Ends the run here, before boot_kernel can change anything.
            board.instruction_limit = 0;
        } else if (address >= load) {
            // The hook runs before its instruction takes effect, so the result of mfc0 is first
            // visible at the next one. The mfc0 is then still the last word in the list, and its
            // bits 16 to 20 name the register.
            if (!seen.effects.empty() && seen.effects.back() == "mfc0 16" && !seen.config_read) {
                seen.config_read = board.reg(seen.instructions.back() >> 16 & 31);
            }
            seen.instructions.push_back(word);
            if (const std::string effect = system_effect(board, word); !effect.empty()) {
                seen.effects.push_back(effect);
            }
        }
    };
    board.on_memory_access = [&](const Access& access) {
        if (access.is_store && !seen.arrived) {
            seen.effects.push_back(store_effect(access.address, access.size));
        }
    };
    board.instruction_limit = 1'000'000;
    // The board takes any jump to the load address for the hand-off, and has to be sent on.
    image.entry = first_stage;
    if (board.boot(image, board.arguments()) == Outcome::handed_off) {
        board.resume_at_load_address();
    }
    return seen;
}

bool is_config_write(uint32_t word) {
    // The mask drops the source register, so 0x40898000, which writes Config from t1, matches like
    // any other.
    return (word & 0xFFE0FFFF) == 0x40808000;
}

std::vector<std::string> processor_set_up(uint32_t status, uint32_t config) {
    return {mtc0_effect(18, 0),
            mtc0_effect(19, 0),
            mtc0_effect(13, 0),
            "mfc0 12",
            mtc0_effect(12, status),
            "ehb",
            "mfc0 16",
            mtc0_effect(16, config),
            mtc0_effect(9, 0),
            mtc0_effect(11, 0),
            "ehb"};
}

TEST(Startup, ArrivesAtTheLinkAddressFromAnywhere) {
    for (const uint32_t gap : {0u, 1u, 10u, 31u}) {
        // Makes the image end gap bytes short of a multiple of 32. If the loader's size leaves 20
        // and the gap is 10, the stream has 66 bytes, and 20 + 66 is 10 short of 96. The stream
        // has at least 34 bytes, so its header fits.
        const Segment image = image_of_stream(filler_stream(96 - loader_size() % 32 - gap));
        const Layout layout(image);
        ASSERT_EQ(layout.state_block - layout.stream_end, gap);

        // One start needs no move, one is aligned to a word but not to a cache line, and one lies
        // above the link address.
        for (const uint32_t address : {load, link_base, 0x80400004u, 0x82000000u}) {
            SCOPED_TRACE(testing::Message() << "gap " << gap << " at " << std::hex << address);
            const bool moves = address != link_base;
            // BEV, every interrupt mask bit, both bits of KSU, ERL, EXL and IE.
            const Startup seen = run_startup(placed_at(image, address), 0x0040FF1F);
            ASSERT_TRUE(seen.arrived);

            ASSERT_EQ(seen.config_read & 7, 4u);
            // Status loses its low five bits, gains bit 28 and keeps the rest, so 0x0040FF1F
            // becomes 0x1040FF00. K0 goes from 4 to 3 and the other bits of Config stay.
            std::vector<std::string> effects = processor_set_up(0x1040FF00, seen.config_read ^ 7);
            if (moves) {
                add_word_stores(effects, link_base, layout.state_block);
                const auto lines = cache_effects(link_base, layout.state_block);
                effects.insert(effects.end(), lines.begin(), lines.end());
                effects.push_back("sync");
            }
            add_word_stores(effects, layout.state_block, layout.state_block + 32);
            // Equality also rules out extra effects, such as a push to a stack that is not set up
            // yet.
            EXPECT_EQ(seen.effects, effects);
            const auto config_write = std::ranges::find_if(seen.instructions, is_config_write);
            EXPECT_EQ(seen.instructions.at(size_t(config_write - seen.instructions.begin()) + 1),
                      nop);

            // The gap still holds the board's fill, and the 32 bytes of the state block are zero.
            EXPECT_TRUE(seen.link_space ==
                        image.bytes + Bytes(gap, Board::memory_fill) + Bytes(32, 0));

            EXPECT_EQ(seen.registers.at(sp), layout.initial_sp);
            for (const uint32_t number : kept_registers) {
                EXPECT_EQ(seen.registers.at(number), marker_of(number)) << "register " << number;
            }
            // Recording stops at boot_kernel, so the last two words are the jump to it and the
            // delay slot.
            EXPECT_TRUE(is_plain_register_jump(seen.instructions.end()[-2]));
            EXPECT_EQ(seen.instructions.back(), nop);
        }
    }
}

}  // namespace
