// Kernels, streams and boot images for the tests. Images come from the real `make image`.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "emulator/board.h"
#include "tests/support/shell.h"

using namespace emulator;

// Written out here, so that a slip in the loader's own definitions cannot hide itself.
constexpr uint32_t load = 0x80060000;
constexpr uint32_t link_base = 0x81800000;
constexpr uint32_t room = 0x017A0000;

constexpr BootArguments some_arguments = {0, 0xFFFFFFFF, 0x80001234, 0x7FFFFFFE};

// Where things lie in link space for one image.
struct Layout {
    explicit Layout(const Segment& image)
        : stream_end(link_base + static_cast<uint32_t>(image.bytes.size())) {}

    uint32_t stream_start = loader_symbol("stream_start");
    uint32_t stream_end;
    uint32_t state_block = (stream_end + 31) / 32 * 32;
    uint32_t stack_top = state_block + 32 + 8192;
    uint32_t initial_sp = stack_top - 16;
};

// A directory under build/ that goes away with the object.
class Scratch {
  public:
    Scratch();
    Scratch(const Scratch&) = delete;
    ~Scratch();

    std::string path(const std::string& name = "") const { return directory_ / name; }
    std::string file(const std::string& name, const Bytes& contents) const;

  private:
    std::filesystem::path directory_;
};

Bytes bytes_of(const std::string& text);
std::string hex(uint32_t value);

// Seeded bytes with literals, near and far repeats, and runs.
Bytes sample_kernel(uint32_t size);

struct Encoding {
    uint32_t lc = 1, lp = 2, pb = 2;
    // Bytes that the encoder believes to stand before the kernel.
    Bytes preset = {};
    uint32_t dictionary = 0x00800000;
};

Bytes stream_header(uint32_t properties, uint64_t size, uint32_t dictionary = 0x00800000);
// A stream by a second encoder, liblzma. It ends in an end marker.
Bytes encode(const Bytes& kernel, const Encoding& encoding = {});
// A good header, then filler up to `size` bytes.
Bytes filler_stream(uint32_t size);

Bytes operator+(Bytes first, const Bytes& second);
Bytes first_bytes(const Bytes& bytes, size_t count);

// `variable` is KERNEL or STREAM. Gives the whole ELF file.
Bytes form_image(const std::string& variable, const Bytes& contents);
Segment image_of_kernel(const Bytes& kernel);
Segment image_of_stream(const Bytes& stream);

// The length of code and messages.
uint32_t loader_size();

// Writes over the first bytes of the stream, as damage in flash would.
Segment with_stream_bytes(Segment image, const Bytes& bytes);
Segment placed_at(Segment image, uint32_t address);

namespace emulator {
void PrintTo(Outcome outcome, std::ostream* out);
void PrintTo(const Access& access, std::ostream* out);
}  // namespace emulator
