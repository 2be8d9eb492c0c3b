#include "tests/support/images.h"

#include <lzma.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

Scratch::Scratch() {
    std::string name = "build/scratch.XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("the tests must run from the project's top directory");
    }
    directory_ = name;
}

Scratch::~Scratch() {
    std::filesystem::remove_all(directory_);
}

std::string Scratch::file(const std::string& name, const Bytes& contents) const {
    replace_file(path(name), contents);
    return path(name);
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string hex(uint32_t value) {
    return (testing::Message() << std::hex << value).GetString();
}

Bytes sample_kernel(uint32_t size) {
    std::mt19937 random(size);
    Bytes kernel;
    while (kernel.size() < size) {
        if (kernel.empty() || random() % 4 != 0) {
            kernel.push_back(static_cast<uint8_t>(random()));
            continue;
        }
        const size_t reach = random() % 2 ? kernel.size() : std::min<size_t>(kernel.size(), 8);
        const size_t distance = 1 + random() % reach;
        for (size_t left = 1 + random() % (random() % 16 ? 12 : 300); left > 0; --left) {
            kernel.push_back(kernel[kernel.size() - distance]);
        }
    }
    return first_bytes(kernel, size);
}

Bytes stream_header(uint32_t properties, uint64_t size, uint32_t dictionary) {
    Bytes header = {static_cast<uint8_t>(properties)};
    for (int i = 0; i < 4; ++i) {
        header.push_back(static_cast<uint8_t>(dictionary >> 8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        header.push_back(static_cast<uint8_t>(size >> 8 * i));
    }
    return header;
}

Bytes encode(const Bytes& kernel, const Encoding& encoding) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.lc = encoding.lc;
    options.lp = encoding.lp;
    options.pb = encoding.pb;
    options.dict_size = encoding.dictionary;
    options.preset_dict = encoding.preset.data();
    options.preset_dict_size = static_cast<uint32_t>(encoding.preset.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    Bytes data(2 * kernel.size() + 64);
    size_t used = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, kernel.data(), kernel.size(), data.data(), &used,
                               data.size()) != LZMA_OK) {
        throw std::runtime_error("liblzma failed");
    }
    return stream_header(encoding.pb * 45 + encoding.lp * 9 + encoding.lc, kernel.size(),
                         encoding.dictionary) +
           first_bytes(data, used);
}

Bytes filler_stream(uint32_t size) {
    return stream_header(0x6D, 1) + Bytes(size - 13, 0x3C);
}

Bytes operator+(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes first_bytes(const Bytes& bytes, size_t count) {
    return Bytes(bytes.data(), bytes.data() + std::min(count, bytes.size()));
}

Bytes form_image(const std::string& variable, const Bytes& contents) {
    const Scratch scratch;
    const std::string out = scratch.path("boot.elf");
    const CommandResult result = run_command(
        {"make", "image", variable + "=" + scratch.file("input", contents), "OUT=" + out});
    if (!result.succeeded) {
        throw std::runtime_error("make image failed: " + result.output);
    }
    return read_file("boot image", out);
}

Segment image_of_kernel(const Bytes& kernel) {
    return segment_of(form_image("KERNEL", kernel));
}

Segment image_of_stream(const Bytes& stream) {
    return segment_of(form_image("STREAM", stream));
}

uint32_t loader_size() {
    static const size_t size = image_of_stream(filler_stream(13)).bytes.size() - 13;
    return static_cast<uint32_t>(size);
}

Segment with_stream_bytes(Segment image, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        image.bytes.at(loader_size() + i) = bytes[i];
    }
    return image;
}

Segment placed_at(Segment image, uint32_t address) {
    image.address = image.entry = address;
    return image;
}

void emulator::PrintTo(Outcome outcome, std::ostream* out) {
    *out << describe(outcome);
}

void emulator::PrintTo(const Access& access, std::ostream* out) {
    *out << (access.is_store ? "store " : "load ") << std::hex << access.address << '/'
         << access.size << " = " << access.value << std::dec;
}
