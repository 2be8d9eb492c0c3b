/*
 * Checks the boot image as a file and the make rules that form it. One test rebuilds the whole ELF
 * container byte by byte and compares it with the real one. The others run make, the image tool or
 * the package script as a user would, then look at the exit status, the messages and the files
 * left on disk. Each Build test writes its image to a scratch directory, but the commands run in
 * the source tree and share its build directory.
 */
#include <chrono>
#include <fstream>
#include <set>

#include "tests/support/images.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Big-endian whatever the host is, so 0x7F454C46 becomes 7F 45 4C 46.
Bytes words(const std::vector<uint32_t>& values) {
    Bytes bytes;
    for (const uint32_t value : values) {
        for (const int shift : {24, 16, 8, 0}) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    return bytes;
}

Bytes expected_container(const Bytes& raw) {
    const auto size = static_cast<uint32_t>(raw.size());
    // A size of 4101 has a remainder of 1 and gets 3 bytes of padding. The outer % 4 turns 4 into
    // 0 for a size that is already a multiple of 4.
    const uint32_t padding = (4 - size % 4) % 4, symtab = 0x1000 + size + padding;
    // The headers take 52 + 32 bytes, and 4012 zeros bring the raw image to offset 0x1000. The 16
    // zeros after the padding are the null symbol, which makes the table 6 * 16 = 96 bytes. The
    // string tables of 81 and 33 bytes then end at symtab + 210, and 2 zeros align the section
    // headers at symtab + 212. The first of those is the 40 zeros.
    return words({0x7F454C46, 0x01020100, 0, 0, 0x00020008, 1, load, 0x34, symtab + 212, 0}) +
           words({0x00340020, 0x00010028, 0x00050004}) +
           words({1, 0x1000, load, load, size, size, 5, 0x1000}) + Bytes(4012, 0) + raw +
           Bytes(padding + 16, 0) + words({0, load, 0, 0x03000001}) +
           words({1, load, 0, 0x10000001}) + words({9, size, 0, 0x1000FFF1}) +
           words({33, load, 0, 0x10000001}) + words({58, load + size, 0, 0x10000001}) +
           bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"s) +
           bytes_of("_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0"s) +
           Bytes(2 + 40, 0) + words({27, 1, 6, load, 0x1000, size, 0, 0, 1, 0}) +
           words({1, 2, 0, 0, symtab, 96, 3, 2, 4, 16}) +
           words({9, 3, 0, 0, symtab + 96, 81, 0, 0, 1, 0}) +
           words({17, 3, 0, 0, symtab + 177, 33, 0, 0, 1, 0});
}

Bytes expected_messages() {
    Bytes block;
    // Each text gets 1 to 4 zeros, which end it and put the next one on a word boundary. "done!\n"
    // has 6 bytes and takes 8, and the empty text takes 4.
    for (const std::string text :
         {"", "fatal error in lp_Print!", "\n\nQuorvel kernel loader for AR7XXX/AR9XXX\n",
          "Self-relocating LZMA loader, MIPS32 big-endian build\n",
          "Incorrect LZMA stream properties!\n", "\nSystem halted!\n", "Decompressing kernel... ",
          "done!\n", "failed, ", "data error!\n", "Starting kernel at %08x...\n\n"}) {
        block = block + bytes_of(text) + Bytes(4 - text.size() % 4, 0);
    }
    return block;
}

// Holds names and not contents, so comparing two sets shows the files that appeared or vanished.
std::set<fs::path> files_in(const std::string& directory) {
    return {fs::recursive_directory_iterator(directory), fs::recursive_directory_iterator()};
}

TEST(Container, IsExactAtEachAlignment) {
    ASSERT_EQ(expected_messages().size(), 284u);
    for (uint32_t stream_size = 40; stream_size < 44; ++stream_size) {
        SCOPED_TRACE(stream_size);
        const Bytes stream = filler_stream(stream_size);
        const Bytes file = form_image("STREAM", stream);
        // The messages are the last 284 bytes of the loader. The code before them comes from the
        // file under test, so the comparison proves everything but that code.
        const Bytes code = first_bytes(segment_of(file).bytes, loader_size() - 284);
        EXPECT_TRUE(file == expected_container(code + expected_messages() + stream));

        const Scratch scratch;
        const CommandResult read = run_command({"readelf", "-aW", scratch.file("boot.elf", file)});
        EXPECT_TRUE(read.succeeded);
        EXPECT_THAT(read.output, Not(ContainsRegex("Warning|Error|corrupt")));
        EXPECT_THAT(read.output,
                    ContainsRegex("LOAD +0x001000 0x80060000 0x80060000 .* R E 0x1000"));
        const std::string end = hex(load + loader_size() + stream_size);
        EXPECT_THAT(read.output,
                    ContainsRegex(end + " +0 NOTYPE +GLOBAL DEFAULT +1 _binary_loader_bin_end"));
    }
}

class Build : public testing::Test {
  protected:
    CommandResult make_image(const std::string& input) {
        return run_command({"make", "image", input, "OUT=" + out});
    }

    Bytes formed() const { return read_file("boot image", out); }

    // One line of ours, then make's own; the earlier image stays and nothing is left behind.
    void expect_refused(const std::vector<std::string>& command, const std::string& pattern) {
        SCOPED_TRACE(pattern);
        replace_file(out, bytes_of("earlier"));
        const std::set<fs::path> before = files_in(scratch.path());
        const CommandResult result = run_command(command);
        EXPECT_FALSE(result.succeeded);
        EXPECT_THAT(result.output,
                    testing::MatchesRegex("error: [^\n]*" + pattern + "[^\n]*\nmake: [^\n]*\n"));
        EXPECT_EQ(formed(), bytes_of("earlier"));
        EXPECT_EQ(files_in(scratch.path()), before);
    }

    void expect_refused(const std::string& input, const std::string& pattern) {
        expect_refused({"make", "image", input, "OUT=" + out}, pattern);
    }

    const Scratch scratch;
    std::string out = scratch.path("boot.elf");
};

// 0x6D is 109 = (2 * 5 + 2) * 9 + 1, which means lc 1, lp 2 and pb 2. Laying the expected header
// over the start of the stream must change nothing.
TEST_F(Build, CompressesWithTheFixedPropertiesAndReportsTheMemoryNeeded) {
    const CommandResult result = make_image("KERNEL=" + scratch.file("k", sample_kernel(70000)));
    ASSERT_TRUE(result.succeeded) << result.output;
    const Segment image = segment_of(formed());
    EXPECT_TRUE(with_stream_bytes(image, stream_header(0x6D, 70000)).bytes == image.bytes);

    // Reads the image that was formed last, so it has to be called before the next make. The
    // decoder's table starts at the stack top and has 1846 + (768 << (lc + lp)) entries of 4
    // bytes, which is 7990 entries or 31'960 bytes for the fixed properties.
    const auto memory_line = [&](uint32_t table_size) {
        const uint32_t end = Layout(segment_of(formed())).stack_top + table_size;
        return HasSubstr("up to 0x" + hex(end));
    };
    EXPECT_THAT(result.output,
                testing::AllOf(HasSubstr(out), HasSubstr(scratch.path("k") + ", 70000 bytes"),
                               HasSubstr(std::to_string(image.bytes.size())), memory_line(31'960)));

    // 224 is the highest properties byte, with lc 8, lp 4 and pb 4, and so needs the largest
    // table. A bare header is enough to get the report.
    const CommandResult largest =
        make_image("STREAM=" + scratch.file("s", stream_header(224, room)));
    EXPECT_THAT(largest.output, memory_line(12'590'296));

    // The table depends on lc + lp, here 4. Taking pb for either of them would give a shift of 5
    // or 7 and another size.
    const CommandResult all_different =  // lc 3, lp 1, pb 4
        make_image("STREAM=" + scratch.file("s", stream_header(192, 1)));
    EXPECT_THAT(all_different.output, memory_line(56'536));
}

TEST_F(Build, RefusesWhatCannotBoot) {
    expect_refused("KERNEL=" + scratch.path("missing"), "kernel .*missing.*No such file");
    // An empty name is an error and does not select the demo kernel.
    expect_refused("KERNEL=", "kernel ''");
    expect_refused("KERNEL=" + scratch.path(), "not a regular file");
    expect_refused("KERNEL=" + scratch.file("k", {}), "empty.* 0 bytes.* 1 to 24772608");
    expect_refused("KERNEL=" + scratch.file("k", Bytes(room + 1)), "24772609 .* 24772608");

    // A size of 2^32 has a low word of 0 and is refused as 0 bytes, and UINT64_MAX is the format's
    // mark for an unknown size. In the seventh case loader and stream make room + 1 = 24772609
    // bytes, reported as 24772640 after rounding up to a multiple of 32.
    const std::pair<Bytes, std::string> streams[] = {
        {first_bytes(stream_header(0x6D, 1), 12), "12 bytes.* 13"},
        {stream_header(225, 1), "is 225.* below 225"},
        {stream_header(0x6D, 0), " 0 bytes.* 24772608"},
        {stream_header(0x6D, 1ull << 32), " 0 bytes.* 24772608"},
        {stream_header(0x6D, UINT64_MAX), "not stored.* 24772608"},
        {stream_header(0x6D, room + 1), "24772609 .* 24772608"},
        {filler_stream(room - loader_size() + 1), "24772640 .* 24772608 .*overlap"},
        {filler_stream(room + 1), "24772609 .* 24772608 .*overlap"},
    };
    for (const auto& [stream, pattern] : streams) {
        expect_refused("STREAM=" + scratch.file("s", stream), pattern);
    }
}

TEST_F(Build, TakesAnImageThatEndsAtTheLinkAddress) {
    const Bytes kernel = sample_kernel(100);
    Bytes stream = encode(kernel);
    // Zeros after the encoded data make loader and stream exactly room bytes, one less than the
    // refused case above. The image then ends where its copy at the link address begins.
    stream.resize(room - loader_size());
    Board board;
    ASSERT_EQ(board.boot(image_of_stream(stream), {}), Outcome::handed_off);
    EXPECT_EQ(board.read(load, 100), kernel);
}

TEST_F(Build, NeverLosesAFileOfTheUsers) {
    fs::create_directory(scratch.path("directory"));
    fs::create_symlink("nowhere", scratch.path("dangling"));
    fs::create_symlink("boot.elf", scratch.path("link"));
    // Leads to the parent of the scratch directory, so build/loader.elf below it is another name
    // for the loader.elf there.
    fs::create_directory_symlink("..", scratch.path("build"));
    ASSERT_TRUE(run_command({"mkfifo", scratch.path("pipe")}).succeeded);
    // The kernel is the earlier image itself, so the first three names would overwrite the input.
    // A path through absent has to fail, although dropping "absent/.." from the text would leave a
    // usable name.
    const std::pair<std::string, std::string> outputs[] = {
        {"boot.elf", "its own input"},
        {"directory/../boot.elf", "its own input"},
        {"link", "its own input"},
        {"absent/../boot.elf", "absent.*No such file"},
        {"absent/../pipe", "absent.*No such file"},
        {"absent/../new", "absent.*No such file"},
        {"pipe", "not a regular file"},
        {"directory", "not a regular file"},
        {"dangling", "not a regular file"},
        {"build/loader.elf", "loader's symbols"},
    };
    for (const auto& [name, pattern] : outputs) {
        SCOPED_TRACE(name);
        expect_refused({"make", "image", "KERNEL=" + out, "OUT=" + scratch.path(name)}, pattern);
    }
    EXPECT_TRUE(fs::is_fifo(scratch.path("pipe")));
    fs::remove("build/loader.elf");  // As before the first build.
    expect_refused({"make", "image", "OUT=build/loader.elf"}, "loader's symbols");

    // A link to a file stays a link, and its file gets the image.
    EXPECT_TRUE(run_command({"make", "image", "OUT=" + scratch.path("link")}).succeeded);
    EXPECT_EQ(segment_of(formed()).entry, load);
    replace_file(out, bytes_of("earlier"));

    // The last write fails part-way, with and without a signal that ends the tool.
    const std::string stream = scratch.file("s", filler_stream(13));
    const std::string raw = scratch.file("raw", image_of_stream(filler_stream(13)).bytes);
    const std::set<fs::path> before = files_in(scratch.path());
    // The limit of 5000 bytes lies past offset 4096, where the raw image starts, so the write
    // stops inside it. With SIGXFSZ ignored the tool sees an error and can report it. With the
    // default action it is killed and cannot clean up, yet no new name may remain.
    const auto wrap_with = [&](const std::string& signal) {
        return run_command({"env", signal, "prlimit", "--fsize=5000", "--core=0", "build/imagetool",
                            "wrap", raw, stream, out, stream});
    };
    EXPECT_THAT(wrap_with("--ignore-signal=XFSZ").output, HasSubstr("File too large"));
    EXPECT_FALSE(wrap_with("--default-signal=XFSZ").succeeded);
    EXPECT_EQ(formed(), bytes_of("earlier"));
    EXPECT_EQ(files_in(scratch.path()), before);
}

TEST_F(Build, FollowsTheKernelsContentAndNotItsNameOrAge) {
    const auto image_of_old_file = [&](const std::string& name, const std::string& contents) {
        const std::string path = scratch.file(name, bytes_of(contents));
        // The kernel is older than the Makefile, so a comparison of times alone could miss that it
        // changed.
        fs::last_write_time(path, fs::last_write_time("Makefile") - std::chrono::hours(1));
        EXPECT_TRUE(make_image("KERNEL=" + path).succeeded);
        return formed();
    };
    const Bytes first = image_of_old_file("a", "first");
    const Bytes other = image_of_old_file("b", "other");
    EXPECT_TRUE(first != other);
    // b now holds what a held, so a file name that got into the image would show.
    EXPECT_TRUE(image_of_old_file("b", "first") == first);
}

TEST_F(Build, TakesAnyFileNameAndRunsNothingOfIt) {
    const Bytes stream = filler_stream(20);
    // Has quotes, separators and substitutions for both the shell and make, and serves for the
    // input and the output.
    const std::string name =
        "a b'c\"; touch ran; `touch ran` $(shell touch ran) $(error) \\ #%*:=,";
    out = scratch.path(name + ".elf");
    for (const std::string variable : {"KERNEL", "STREAM"}) {
        const CommandResult result = make_image(variable + "=" + scratch.file(name, stream));
        ASSERT_TRUE(result.succeeded) << result.output;
        EXPECT_THAT(result.output, HasSubstr("Kernel:     " + scratch.path(name) + ", "));
        EXPECT_TRUE(formed() == form_image(variable, stream));
    }
    // remove returns true if the file existed, so this checks that no command in the name ran and
    // clears up if one did.
    EXPECT_FALSE(fs::remove("ran"));
}

TEST_F(Build, GivesTheSameBytesElsewhereAndLinksNothingThatTheLayoutDoesNotPlace) {
    const std::string tree = scratch.path("another tree");
    fs::create_directory(tree);
    run_command(
        {"cp", "-r", "Makefile", "boot", "console", "image", "start", "tests", "tools", tree});
    // The path of the copy has a space and the exported CXX names the cross compiler. Neither may
    // change a byte of the image.
    ASSERT_TRUE(
        run_command({"CXX=mips-linux-gnu-g++", "make", "-C", tree, "-j", "image"}).succeeded);
    ASSERT_TRUE(run_command({"make", "image", "OUT=" + out}).succeeded);
    EXPECT_TRUE(read_file("boot image", tree + "/build/boot.elf") == formed());

    // Each source has to make the build fail. The state block is eight words, 32 bytes, so one
    // more int gives it the wrong size.
    const std::pair<std::string, std::string> additions[] = {
        {"int cleared;", "static variable outside the state block"},
        {"int set = 1;", "static variable outside the state block"},
        {"int count() { static int calls; return ++calls; }", "static variable outside"},
        {"[[gnu::section(\".state_block\")]] int ninth;", "state block has the wrong size"},
        {"const char* text() { return \"text\"; }", "orphan section `.rodata"},
        {"[[gnu::section(\".extra\")]] void extra() {}", "orphan section `.extra"},
        {"[[gnu::constructor]] void early() { asm(\"nop\"); }",
         "orphan section `.(ctors|init_array)"},
    };
    for (const auto& [source, complaint] : additions) {
        std::ofstream(tree + "/boot/addition.cpp") << source << '\n';
        // The new source may look no newer than the last object, so the object is removed to force
        // a compilation.
        fs::remove(tree + "/build/mips/boot/addition.o");
        const CommandResult result = run_command({"make", "-C", tree, "image"});
        EXPECT_FALSE(result.succeeded) << source;
        EXPECT_THAT(result.output, ContainsRegex(complaint));
    }
    EXPECT_THAT(run_command({"ls", tree + "/build"}).output, Not(HasSubstr("forming")));
}

TEST_F(Build, InstallsOnlyWhatIsMissingAndOnlyWhenAsked) {
    const auto add_command = [&](const std::string& name, const std::string& script) {
        fs::permissions(scratch.file(name, bytes_of("#!/bin/sh\n" + script)), fs::perms::owner_all);
    };
    const auto packages = [&](const std::string& mode) {
        // PATH holds the scratch directory alone, so the script finds just the commands added
        // here. The sudo among them prints its arguments and installs nothing.
        return run_command(
            {"PATH=" + scratch.path(), "tools/packages", mode, "bison", "flex", "lzma-alone"});
    };
    const std::string refusal =
        "error: these Debian packages are needed and missing: bison lzma-alone\n";
    add_command("flex", "");
    add_command("id", "echo 1000");
    add_command("sudo", "echo sudo \"$@\"");
    EXPECT_EQ(packages("install").output, refusal) << "there is no apt";

    add_command("apt-get", "");
    // With apt present, check still has to refuse, and the exact output shows that it did not call
    // sudo.
    EXPECT_FALSE(packages("check").succeeded);
    EXPECT_EQ(packages("check").output, refusal);
    EXPECT_THAT(packages("install").output,
                ContainsRegex("sudo [^\n]*apt-get install [^\n]*s bison lzma-alone\n"));
}

}  // namespace
