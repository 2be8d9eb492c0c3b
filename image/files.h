// Whole files on the host. Every failure is an exception whose text is one line for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// `role` says in a message what the file is for, such as "kernel".
uint64_t size_of_file(const std::string& role, const std::filesystem::path& path);
Bytes read_file(const std::string& role, const std::filesystem::path& path);

// Afterwards `path` holds either all of `bytes` or what it held before.
void replace_file(const std::filesystem::path& path, const Bytes& bytes);
