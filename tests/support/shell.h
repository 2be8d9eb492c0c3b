// Running the project's own commands, from its top directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CommandResult {
    bool succeeded;
    std::string output;  // Standard output and standard error together.
};

// Each word reaches the program as it stands.
CommandResult run_command(const std::vector<std::string>& words);

// From the last image formed. Only code and messages stay in place from one image to the next.
uint32_t loader_symbol(const std::string& name);
