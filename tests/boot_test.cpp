#include <map>
#include <random>
#include <utility>

#include "tests/support/images.h"
#include "tests/support/instructions.h"

namespace {

const std::string banner =
    "\n\r\n\rQuorvel kernel loader for AR7XXX/AR9XXX\n\r"
    "Self-relocating LZMA loader, MIPS32 big-endian build\n\r";
const std::string decompressed = banner + "Decompressing kernel... done!\n\r";
const std::string good_boot = decompressed + "Starting kernel at 80060000...\n\r\n\r";
const std::string refused_header =
    banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string data_error =
    banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

enum StateWord { stream_left, stream_next, lc, lp, pb, table, kernel_size, kernel_addr };

// One boot, watched from boot_kernel on. Fails the test if the loader strays in memory.
struct Boot {
    explicit Boot(const Segment& image) : layout(image) {
        const uint32_t boot_kernel = loader_symbol("boot_kernel");
        board.on_instruction = [&](uint32_t address, uint32_t word) {
            started_ |= address == boot_kernel;
            if (started_) {
                watch_instruction(word);
            }
        };
        board.on_memory_access = [&](const Access& access) {
            if (started_) {
                watch_access(access);
            }
        };
        board.instruction_limit = 30'000'000;
        outcome = board.boot(image, some_arguments);
        EXPECT_THAT(strays_, testing::IsEmpty());
        EXPECT_LT(layout.stack_top - lowest_sp_, 512u);
    }

    uint32_t state(StateWord word) const { return board.read_word(layout.state_block + 4 * word); }

    uint32_t table_end() const {
        return layout.stack_top + 4 * (1846 + (768u << (state(lc) + state(lp))));
    }

    void expect_starts(const Bytes& kernel) const {
        EXPECT_EQ(outcome, Outcome::handed_off) << board.fault();
        EXPECT_EQ(board.console(), good_boot);
        EXPECT_EQ(produced, kernel.size());
        EXPECT_TRUE(board.read(load, uint32_t(kernel.size())) == kernel);
        EXPECT_EQ(board.arguments(), some_arguments);
        EXPECT_EQ(board.reg(sp), layout.initial_sp);
    }

    void expect_halts(const std::string& console) const {
        EXPECT_EQ(outcome, Outcome::halted) << board.fault();
        EXPECT_EQ(board.console(), console);
        EXPECT_THAT(effects, testing::IsEmpty());
    }

    const Layout layout;
    Board board;
    Outcome outcome;
    uint32_t produced = 0;
    std::vector<uint32_t> state_stores;
    std::vector<std::string> effects;
    std::string console_at_last_effect;
    uint32_t last_instructions[2] = {};

  private:
    void watch_instruction(uint32_t word) {
        lowest_sp_ = std::min(lowest_sp_, board.reg(sp));
        last_instructions[0] = std::exchange(last_instructions[1], word);
        if (const std::string effect = system_effect(board, word); !effect.empty()) {
            effects.push_back(effect);
            console_at_last_effect = board.console();
        }
    }

    void watch_access(const Access& access) {
        const auto within = [&](uint32_t first, uint32_t end) {
            return access.address >= first && access.address + access.size <= end;
        };
        bool allowed =
            within(layout.state_block, layout.initial_sp) || within(layout.stack_top, table_end());
        if (!access.is_store) {
            allowed |= within(link_base, layout.stream_end) || within(load, load + produced);
        } else if (within(layout.state_block, layout.state_block + 32)) {
            state_stores.push_back((access.address - layout.state_block) / 4);
        } else if (access.address == load + produced && produced < state(kernel_size)) {
            produced += access.size;  // Upwards, each byte once.
            allowed = access.size == 1;
        }
        if (!allowed && strays_.size() < 10) {
            strays_.push_back(access);
        }
    }

    bool started_ = false;
    uint32_t lowest_sp_ = UINT32_MAX;
    std::vector<Access> strays_;
};

TEST(HandOff, MaintainsEveryLineOfTheKernelAndJumps) {
    for (const uint32_t size : {1u, 31u, 32u, 33u, 0xFFFFu}) {
        const Bytes kernel = sample_kernel(size);
        const Segment image = image_of_kernel(kernel);
        for (const uint32_t address : {load, link_base}) {
            SCOPED_TRACE(testing::Message() << size << " bytes at " << std::hex << address);
            const Boot boot(placed_at(image, address));
            boot.expect_starts(kernel);
            EXPECT_EQ(boot.effects, cache_effects(load, load + size));
            EXPECT_EQ(boot.console_at_last_effect, decompressed);
            EXPECT_TRUE(is_plain_register_jump(boot.last_instructions[0]));
        }
    }
}

TEST(HandOff, LeavesTheStateBlockWrittenInOrder) {
    const Boot boot(image_of_stream(encode(sample_kernel(1000), {.lc = 3, .lp = 1, .pb = 4})));
    const Layout& layout = boot.layout;
    std::vector<uint32_t> words;
    for (int word = stream_left; word <= kernel_addr; ++word) {
        words.push_back(boot.state(StateWord(word)));
    }
    EXPECT_THAT(words, testing::ElementsAre(layout.stream_end - layout.stream_start - 13,
                                            layout.stream_start + 13, 3, 1, 4, layout.stack_top,
                                            1000, load));

    std::vector<uint32_t> order = {kernel_addr, stream_next, stream_left};
    for (int read = 1; read <= 13; ++read) {
        order.insert(order.end(), {stream_left, stream_next});
        if (read == 9) {
            order.push_back(kernel_size);
        }
    }
    order.insert(order.end(), {pb, lp, lc, table});
    EXPECT_EQ(boot.state_stores, order);
}

TEST(HandOff, StartsAKernelThatFillsTheRoom) {
    const Bytes kernel = sample_kernel(4096) + Bytes(room - 8192, 0x11) + sample_kernel(4096);
    const Segment near = image_of_kernel(kernel);
    // With a dictionary that spans the room, the kernel's end is a match of its start.
    const Segment far = image_of_stream(encode(kernel, {.dictionary = room}));
    ASSERT_LT(far.bytes.size() + 500, near.bytes.size());

    for (const Segment& image : {near, far}) {
        SCOPED_TRACE(testing::Message() << "an image of " << image.bytes.size() << " bytes");
        Board board;
        std::vector<std::string> last_effects(2);
        board.on_instruction = [&](uint32_t, uint32_t word) {
            if (const std::string effect = system_effect(board, word); !effect.empty()) {
                last_effects = {last_effects[1], effect};
            }
        };
        board.instruction_limit = 170'000'000;  // It takes about 152 million.
        ASSERT_EQ(board.boot(image, some_arguments), Outcome::handed_off);
        EXPECT_EQ(board.console(), good_boot);
        EXPECT_TRUE(board.read(load, room) == kernel);
        EXPECT_EQ(last_effects, cache_effects(0x817FFFE0, link_base));
    }
}

TEST(Header, RefusesWhatCannotBootBeforeAnythingIsWritten) {
    const Segment image = image_of_stream(encode(sample_kernel(100)));
    const std::pair<uint32_t, uint64_t> cases[] = {
        {225, 100},       {255, 100},         {0x6D, 0},          {0x6D, 1ull << 32},
        {0x6D, room + 1}, {0x6D, 0x80000000}, {0x6D, UINT64_MAX},
    };
    for (const auto& [properties, size] : cases) {
        SCOPED_TRACE(testing::Message() << "properties " << properties << ", size " << size);
        const Boot boot(with_stream_bytes(image, stream_header(properties, size)));
        boot.expect_halts(refused_header);
        EXPECT_EQ(boot.produced, 0u);
        EXPECT_EQ(boot.state(kernel_size), uint32_t(size));
        EXPECT_EQ(boot.state(stream_next), boot.layout.stream_start + 13);
        EXPECT_EQ(boot.state(lc) | boot.state(lp) | boot.state(pb) | boot.state(table), 0u);
    }
}

TEST(Header, RefusesAStreamShorterThanItself) {
    const Segment image = {load, load, read_file("raw image", "build/short-stream/loader.bin")};
    ASSERT_EQ(image.bytes.size(), loader_size() + 12);
    const Boot boot(image);
    boot.expect_halts(refused_header);
    EXPECT_EQ(boot.produced, 0u);
}

TEST(Header, IgnoresTheDictionarySizeAndTheSizesHighHalf) {
    // The repeat lies further back than the smallest dictionary reaches.
    const Bytes kernel = sample_kernel(6000) + sample_kernel(6000);
    const Segment image = image_of_stream(encode(kernel));
    for (const uint32_t dictionary : {0u, 4096u, 0xFFFFFFFFu}) {
        const Bytes header = stream_header(0x6D, 0xFF000001ull << 32 | kernel.size(), dictionary);
        Boot(with_stream_bytes(image, header)).expect_starts(kernel);
    }
}

TEST(Decode, TakesAnyProperties) {
    const Bytes kernel = sample_kernel(5000);
    for (const Encoding& encoding : {Encoding{0, 0, 0}, {4, 0, 4}, {0, 4, 1}, {3, 0, 2}}) {
        Boot(image_of_stream(encode(kernel, encoding))).expect_starts(kernel);
    }

    // liblzma stops at lc + lp = 4.
    const Scratch scratch;
    run_command({"lzma_alone", "e", scratch.file("kernel", kernel), scratch.path("stream"), "-lc8",
                 "-lp4", "-pb4"});
    const Boot largest(image_of_stream(read_file("stream", scratch.path("stream"))));
    largest.expect_starts(kernel);
    EXPECT_EQ(largest.table_end(), largest.layout.stack_top + 12'590'296);
}

TEST(Decode, TakesAnyFirstRangeCodedByte) {
    const Bytes kernel = sample_kernel(500);
    Bytes stream = encode(kernel);
    stream[13] = 0xFF;
    Boot(image_of_stream(stream)).expect_starts(kernel);
}

TEST(Decode, StopsAtAnEarlyEndMarkerWhateverCodeItLeaves) {
    const Bytes kernel = sample_kernel(500);
    for (const int code : {0, 1}) {
        Bytes stream = encode(kernel);
        ASSERT_LT(stream.back(), 0xFF);
        stream.back() = static_cast<uint8_t>(stream.back() + code);
        const Boot boot(with_stream_bytes(image_of_stream(stream), stream_header(0x6D, 2000)));
        boot.expect_starts(kernel);
        EXPECT_EQ(boot.effects, cache_effects(load, load + 2000));
    }
}

TEST(Decode, CutsAMatchAtTheKernelsSizeAndIgnoresTheRest) {
    const Segment image = image_of_stream(encode(Bytes(1000, 'x')) + Bytes(40, 0xFF));
    Boot(with_stream_bytes(image, stream_header(0x6D, 100))).expect_starts(Bytes(100, 'x'));
}

TEST(Decode, RefusesAMatchThatReachesBeforeTheOutput) {
    const Encoding one_byte_before = {0, 0, 0, bytes_of("Z")};
    const Bytes just_inside = bytes_of("abcdefghabcdefgh");
    Boot(image_of_stream(encode(just_inside, one_byte_before))).expect_starts(just_inside);

    const Boot match(image_of_stream(encode(bytes_of("abcdefghZabcdefgh"), one_byte_before)));
    match.expect_halts(data_error);
    EXPECT_EQ(match.produced, 8u);

    // A code that opens with the bits 1100 is a one-byte repeat.
    const Boot repeat(image_of_stream(stream_header(0, 10) + Bytes{0, 0xC4} + Bytes(30, 0)));
    repeat.expect_halts(data_error);
    EXPECT_EQ(repeat.produced, 0u);
}

TEST(Decode, FailsOnAStreamCutNearItsStartOrItsEnd) {
    const Bytes kernel = sample_kernel(500);
    const Segment whole = image_of_kernel(kernel);
    const Bytes stream(whole.bytes.begin() + loader_size(), whole.bytes.end());
    const size_t size = stream.size();
    for (const size_t length :
         {13ul, 14ul, 17ul, 18ul, 19ul, 34ul, size - 21, size - 5, size - 1}) {
        SCOPED_TRACE(length);
        const Boot boot(image_of_stream(first_bytes(stream, length)));
        boot.expect_halts(data_error);
        EXPECT_EQ(boot.board.read(load, boot.produced), first_bytes(kernel, boot.produced));
        EXPECT_EQ(boot.board.read_word(boot.table_end() - 4), 1024u) << "the table is set first";
    }

    const Bytes marked = encode(kernel);
    const Segment cut_in_marker = image_of_stream(first_bytes(marked, marked.size() - 1));
    Boot(cut_in_marker).expect_starts(kernel);
    Boot(with_stream_bytes(cut_in_marker, stream_header(0x6D, 501))).expect_halts(data_error);
}

TEST(Decode, NeedsTheByteThatFollowsTheLastSymbol) {
    // With lp 3 and pb 3, eight literals each take nine bits at even odds. The range coder wants
    // its ninth refill right after the last of them.
    const Bytes stream = stream_header(3 * 45 + 3 * 9, 8) + Bytes(5 + 8, 0);
    Boot(image_of_stream(stream)).expect_halts(data_error);
    Boot(image_of_stream(stream + Bytes{0xFF})).expect_starts(Bytes(8, 0));
}

TEST(Decode, EndsEveryDamagedStreamInAHaltOrAHandOff) {
    std::mt19937 random(20240);
    std::map<std::string, int> endings;
    for (const uint32_t size : {40u, 300u, 2000u}) {
        // The stream ends just past a line boundary: a read beyond it falls into the gap.
        Bytes stream = encode(sample_kernel(size));
        stream.resize(stream.size() + (33 - (loader_size() + stream.size()) % 32) % 32);
        const Segment image = image_of_stream(stream);

        for (int round = 0; round < 100 && !HasFailure(); ++round) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", round " << round);
            Bytes damaged = stream;
            for (size_t hits = 1 + random() % 3; hits > 0; --hits) {
                damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            const Boot boot(with_stream_bytes(image, damaged));
            const std::string& console = boot.board.console();
            EXPECT_EQ(boot.outcome, console == good_boot ? Outcome::handed_off : Outcome::halted);
            ++endings[console];
        }
    }
    using testing::Key;
    EXPECT_THAT(endings, testing::UnorderedElementsAre(Key(good_boot), Key(refused_header),
                                                       Key(data_error)));
}

}  // namespace
