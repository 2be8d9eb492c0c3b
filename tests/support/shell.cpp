#include "tests/support/shell.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char character : word) {
        text += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return text + "'";
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& words) {
    // A make that we start is a user's, not a child of the one that started us.
    std::string line = "env -u MAKEFLAGS -u MAKELEVEL LC_ALL=C";
    for (const std::string& word : words) {
        line += " " + quoted(word);
    }
    FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + line);
    }
    std::string output;
    for (int character; (character = std::fgetc(pipe)) != EOF;) {
        output += static_cast<char>(character);
    }
    return {pclose(pipe) == 0, output};
}

uint32_t loader_symbol(const std::string& name) {
    static const std::string table = run_command({"mips-linux-gnu-nm", "build/loader.elf"}).output;
    std::istringstream lines(table);
    for (std::string address, type, symbol; lines >> address >> type >> symbol;) {
        if (symbol == name) {
            return static_cast<uint32_t>(std::stoull(address, nullptr, 16));
        }
    }
    throw std::runtime_error("the loader has no symbol " + name);
}
