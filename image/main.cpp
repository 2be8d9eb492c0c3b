// The host's steps of `make image`; the Makefile runs the encoder and the linker between them.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/container.h"
#include "image/files.h"
#include "image/limits.h"

namespace {

// The take steps copy their input, so that what is checked is what gets linked, and no other tool
// sees a name that the user chose.
void take_kernel(const std::string& source, const std::string& copy) {
    check_kernel_size(size_of_file("kernel", source));
    replace_file(copy, read_file("kernel", source));
}

void take_stream(const std::string& source, const std::string& copy) {
    check_stream_size(size_of_file("stream", source));
    const Bytes stream = read_file("stream", source);
    checked_header(stream);
    replace_file(copy, stream);
}

// `input_name` is only for the report.
void wrap(const std::string& raw_path, const std::string& stream_path, const std::string& out,
          const std::string& input_name) {
    const Bytes raw_image = read_file("raw image", raw_path);
    const Bytes stream = read_file("stream", stream_path);
    const StreamHeader header = checked_header(stream);
    check_raw_image_size(raw_image.size());
    if (raw_image.size() <= stream.size() ||
        !std::equal(stream.rbegin(), stream.rend(), raw_image.rbegin())) {
        throw std::runtime_error("the linked image does not end in the stream");
    }

    const Bytes container = wrap_in_container(raw_image);
    replace_file(out, container);

    std::printf("Boot image: %s\n", out.c_str());
    std::printf("Kernel:     %s, %u bytes, compressed to %zu\n", input_name.c_str(),
                header.kernel_size, stream.size());
    std::printf("Image:      %zu bytes to load, in a file of %zu\n", raw_image.size(),
                container.size());
    std::printf("Memory:     the board needs memory up to 0x%08x\n",
                memory_end(static_cast<uint32_t>(raw_image.size()), header));
}

}  // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "take-kernel") {
        take_kernel(args[1], args[2]);
    } else if (args.size() == 3 && args[0] == "take-stream") {
        take_stream(args[1], args[2]);
    } else if (args.size() == 5 && args[0] == "wrap") {
        wrap(args[1], args[2], args[3], args[4]);
    } else {
        throw std::runtime_error(
            "usage: imagetool take-kernel FILE COPY | take-stream FILE COPY | "
            "wrap RAW STREAM OUT INPUT_NAME");
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
}
