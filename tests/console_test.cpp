/*
 * Calls the loader's console routines one at a time on a simulated board and compares what reaches
 * the serial port. Texts are copied into board memory, their addresses go to the routine as
 * argument words, and what the call adds to the board's console is its result. format_number fills
 * a buffer instead, which is read back. One board serves a whole test, so its memory and output
 * carry over from call to call.
 */
#include <variant>

#include "tests/support/images.h"

namespace {

using namespace std::string_literals;

// A board with the loader at its link address, whose routines are called one at a time.
class Console : public testing::Test {
  protected:
    Console() {
        static const Segment image = image_of_stream(filler_stream(13));
        board.write(link_base, image.bytes);
        board.instruction_limit = 10'000'000;
    }

    // Texts lie end to end, with no alignment, and a later one does not overwrite an earlier one.
    // Embedded NULs count, so "a\0b" takes four bytes.
    uint32_t place(const std::string& text) {
        const uint32_t address = free_;
        board.write(address, bytes_of(text + '\0'));
        free_ += static_cast<uint32_t>(text.size()) + 1;
        return address;
    }

    // What one call sends. A routine that returns must return 0.
    std::string sent_by(const char* routine, const std::vector<uint32_t>& arguments,
                        Outcome expected = Outcome::returned) {
        const size_t before = board.console().size();
        // Starts v0 at something other than 0, so that a routine which does not set its result is
        // caught.
        board.set_reg(v0, 0xBAD);
        EXPECT_EQ(board.call(loader_symbol(routine), arguments), expected) << board.fault();
        if (expected == Outcome::returned) {
            EXPECT_EQ(board.reg(v0), 0u);
        }
        return board.console().substr(before);
    }

    // Numbers have 64 bits so that -1 and 0x80000000 both fit without narrowing. The low 32 bits
    // become the argument word, which is 0xFFFFFFFF for -1.
    struct FormatCase {
        std::string format;
        std::vector<std::variant<int64_t, std::string>> arguments;
        std::string sent;
    };

    void expect_prints(const std::vector<FormatCase>& cases, Outcome expected) {
        for (const auto& [format, arguments, sent] : cases) {
            SCOPED_TRACE(format);
            std::vector<uint32_t> words = {place(format)};
            for (const auto& argument : arguments) {
                const auto* text = std::get_if<std::string>(&argument);
                words.push_back(text ? place(*text) : uint32_t(std::get<int64_t>(argument)));
            }
            EXPECT_EQ(sent_by("console_print", words, expected), sent);
        }
    }

    Board board;

  private:
    uint32_t free_ = 0x80100000;
};

Access status(uint32_t value) {
    return {false, 0xB8020014, 4, value};
}

Access character(uint32_t word) {
    return {true, 0xB8020000, 4, word};
}

// Each character takes a wait for bit 0x20, one store and a second wait. In the last case 0, 0x40
// and 0xFFFFFFDF lack the bit, 0xFF lets the A go, and 0xDF and 0 then hold the routine until
// 0x21. A newline takes two full rounds.
TEST_F(Console, WaitsForTheUartBeforeAndAfterEachCharacter) {
    const Access ready = status(0x20);
    const struct {
        std::string text;
        std::vector<Access> accesses;
    } cases[] = {
        {"\xE9", {ready, character(0xFFFFFFE9), ready}},
        {"\n", {ready, character(0x0A), ready, ready, character(0x0D), ready}},
        {"A",
         {status(0), status(0x40), status(0xFFFFFFDF), status(0xFF), character(0x41), status(0xDF),
          status(0), status(0x21)}},
    };
    for (const auto& [text, accesses] : cases) {
        std::vector<Access> seen;
        board.on_uart_access = [&](const Access& access) { seen.push_back(access); };
        // The index is the number of accesses seen so far, so the value has to be fetched before
        // the access is recorded. Past the end of the list the UART reads as ready, so a routine
        // that polls too often fails the comparison instead of spinning.
        board.line_status = [&] {
            return seen.size() < accesses.size() ? accesses[seen.size()].value : ready.value;
        };
        sent_by("console_write", {0, place(text), 1});
        EXPECT_EQ(seen, accesses);
    }
}

TEST_F(Console, SendsNothingToAUartThatIsNeverReady) {
    board.line_status = [] { return 0xDFu; };
    board.instruction_limit = 100'000;
    EXPECT_EQ(sent_by("console_write", {0, place("A"), 1}, Outcome::timed_out), "");
}

// A run of exactly one NUL sends nothing, while the NULs in a longer run are sent.
TEST_F(Console, WritesRuns) {
    const std::pair<std::string, std::string> cases[] = {
        {"\0"s, ""},        {"\0\0"s, "\0\0"s},     {"a\0b"s, "a\0b"s},
        {"\r\n", "\r\n\r"}, {"\na\n", "\n\ra\n\r"}, {std::string(300, 'x'), std::string(300, 'x')},
    };
    for (const auto& [run, sent] : cases) {
        EXPECT_EQ(sent_by("console_write", {0xDEAD, place(run), uint32_t(run.size())}), sent);
    }
    // The count is signed, so 0xFFFFFFFF is -1 and sends nothing, like 0. A routine that touched
    // the text at this address would not return.
    constexpr uint32_t unreadable = 0;
    for (const uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(sent_by("console_write", {0, unreadable, count}), "");
    }
}

// Zeros go between the sign and the digits, other padding before the sign. Left-adjusting pads
// with spaces even when the pad is '0'. A width does not cut, and 0x80000000 counts as negative
// and adds nothing.
TEST_F(Console, FormatsNumbersWithinTheirField) {
    const struct {
        // Value, base, negative, width, left-adjust, pad, upper-case.
        std::vector<uint32_t> arguments;
        std::string field;
    } cases[] = {
        {{42, 10, 1, 5, 0, ' ', 0}, "  -42"},
        {{42, 10, 1, 5, 0, '0', 0}, "-0042"},
        {{42, 10, 1, 5, 1, '0', 0}, "-42  "},
        {{42, 10, 1, 4, 0, '0', 0}, "-042"},
        {{42, 10, 1, 3, 0, '0', 0}, "-42"},
        {{42, 10, 1, 1, 0, ' ', 0}, "-42"},
        {{42, 10, 1, 5, 0, '*', 0}, "**-42"},
        {{42, 10, 0, 0x80000000, 0, '0', 0}, "42"},
        {{0, 10, 1, 0, 0, ' ', 0}, "-0"},
        {{0, 10, 0, 5, 0, '0', 0}, "00000"},
        {{0x80000000, 10, 1, 12, 0, '0', 0}, "-02147483648"},
        {{0xFFFFFFFF, 2, 0, 0, 0, ' ', 0}, std::string(32, '1')},
        {{0xFFFFFFFF, 8, 0, 0, 0, ' ', 1}, "37777777777"},
        {{0x9ABCDEF, 16, 0, 0, 0, ' ', 0}, "9abcdef"},
        {{7, 10, 0, 256, 0, ' ', 0}, std::string(255, ' ') + "7"},
        // Flags count by their whole word, the pad by its low byte.
        {{0xAF, 16, 0x80000000, 5, 0, 0x1230, 0x100}, "-00AF"},
        {{0xAF, 16, 2, 5, 0x100, '0', 0}, "-af  "},
    };
    for (auto [arguments, field] : cases) {
        // The buffer starts one byte inside a run of marks, so a stray byte before the field or a
        // terminator after it shows up. Even the longest field, 256 characters, leaves marks
        // behind it.
        const std::string around(300, '#');
        const uint32_t buffer = place(around) + 1;
        arguments.insert(arguments.begin(), buffer);
        ASSERT_EQ(board.call(loader_symbol("format_number"), arguments), Outcome::returned);
        EXPECT_EQ(board.reg(v0), field.size()) << field;
        const Bytes after = board.read(buffer - 1, 300);
        EXPECT_EQ(std::string(after.begin(), after.end()), ("#" + field + around).substr(0, 300));
    }
}

TEST_F(Console, PrintsFormats) {
    // The parts of a conversion come in the order l, -, 0, width, precision. One out of place is
    // sent as itself, so %0-5d gives -5d. The precision is read and ignored. Widths wrap at 32
    // bits: 4294967299 is 2^32 + 3 and pads to 3.
    expect_prints(
        {
            {"", {}, ""},
            {"Starting kernel at %08x...\n\n",
             {0x80060000},
             "Starting kernel at 80060000...\n\r\n\r"},
            {"%d %d %d %d %d %d", {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6"},
            // Numbers.
            {"%b %o %O %x %X", {5, 8, 9, 0xABCDEF, 0xABCDEF}, "101 10 11 abcdef ABCDEF"},
            {"%u %U %d %D %x", {-1, -2, -1, -2, -1}, "4294967295 4294967294 -1 -2 ffffffff"},
            {"%d %d %d", {0x80000000, 0x7FFFFFFF, 0}, "-2147483648 2147483647 0"},
            {"%5d|%05d|%-5d|%-05d|", {-42, -42, -42, 42}, "  -42|-0042|-42  |42   |"},
            {"%ld|%l-5d|%5.3d|%.d|%005d", {42, 3, 42, 1, 7}, "42|3    |   42|1|00007"},
            // Characters.
            {"%3c|%-3c|%03c|%0c|%c", {'A', 'B', 'C', 'D', 0x145}, "  A|B  |  C|D|E"},
            {"[%c|%1c|%2c|%-2c]", {0, 0, 0, 0}, "[|| \0|\0 ]"s},
            // Strings.
            {"%4s|%-4s|%04s|%1s|%.1s", {"ab", "cd", "ef", "ghi", "jk"}, "  ab|cd  |  ef|ghi|jk"},
            {"%s|%3s|%s|%s", {"", "", "%d", "a\nb"}, "|   |%d|a\n\rb"},
            // Anything else is sent as itself, and takes no word.
            {"%%|%5%|%l%|%5y|%\xE9|%\n|%i%p%n%B%C%S%d", {5}, "%|%|%|y|\xE9|\n\r|ipnBCS5"},
            {"%-ld|%llx|%0-5d|%--d|%..5d|% d|%+d|%#x|%*d", {}, "ld|lx|-5d|-d|.5d| d|+d|#x|*d"},
            // Cut short.
            {"abc%\0d"s, {1}, "abc"},
            {"abc%l-05.2\0d"s, {1}, "abc"},
            // Widths that wrap.
            {"%4294967299d|%2147483648d", {42, 42}, " 42|42"},
            {"%4294967295s|%2147483648c|%-4294967295c", {"ab", 'A', 'B'}, "ab|A|B"},
        },
        Outcome::returned);
}

// The limit applies to each run and field separately, so three pieces of 256 pass in one call.
// %257y passes because y is no conversion and its width goes unused.
TEST_F(Console, AllowsRunsAndFieldsOf256AndStopsAt257) {
    const std::string full(256, 'x'), spaces(255, ' '), fatal = "fatal error in lp_Print!";
    expect_prints(
        {
            {full + "%s" + full, {full}, full + full + full},
            {"%256d", {7}, spaces + "7"},
            {"%256c", {'A'}, spaces + "A"},
            {"%-256s", {"a"}, "a" + spaces},
            {"%257y", {}, "y"},
        },
        Outcome::returned);
    // A piece that is too long halts before any of it is sent, but earlier pieces are already out,
    // such as the ab5 of the second case.
    expect_prints(
        {
            {full + "x", {}, fatal},
            {"ab%d" + full + "x%d", {5, 6}, "ab5" + fatal},
            {"a%257db", {7}, "a" + fatal},
            {"%2147483647x", {7}, fatal},
            {"%257c", {'A'}, fatal},
            {"%-257c", {'A'}, fatal},
            {"%257s", {"a"}, fatal},
            {"%s", {full + "x"}, fatal},
        },
        Outcome::halted);
}

}  // namespace
