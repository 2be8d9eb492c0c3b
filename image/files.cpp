#include "image/files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& action, const fs::path& path, const std::string& why) {
    throw std::runtime_error("cannot " + action + " '" + path.string() + "': " + why);
}

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// While it lives, no Ctrl-C and no file size limit can end the program.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_;
};

std::error_code write_and_close(FILE* file, const Bytes& bytes) {
    std::error_code error;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file) == 1;
    if (!written || std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        error = last_error();
    }
    if (std::fclose(file) != 0 && !error) {
        error = last_error();
    }
    return error;
}

}  // namespace

uint64_t size_of_file(const std::string& role, const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        fail("read the " + role, path, error ? error.message() : "not a regular file");
    }
    return fs::file_size(path);
}

Bytes read_file(const std::string& role, const fs::path& path) {
    Bytes bytes(size_of_file(role, path));
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail("read the " + role, path, last_error().message());
    }
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file || file.peek() != EOF) {
        fail("read the " + role, path, "it did not give the bytes that its size promised");
    }
    return bytes;
}

void replace_file(const fs::path& path, const Bytes& bytes) {
    // A rename would put a plain file in the place of a device, or of a link.
    std::error_code unknown;  // Then opening the file fails too, and says why.
    const bool taken = fs::exists(fs::symlink_status(path, unknown));
    if (path.empty() || (taken && !fs::is_regular_file(path, unknown))) {
        fail("write", path, "not a regular file");
    }
    // A new name stays as typed: with "absent/.." folded away it could be a file nobody checked.
    const fs::path target = taken ? fs::canonical(path) : path;
    const fs::path partial = target.parent_path() / (".partial-" + std::to_string(getpid()));

    const SignalsHeld until_no_partial_file_is_left;
    FILE* file = std::fopen(partial.c_str(), "wbx");
    if (file == nullptr) {
        fail("write", path, last_error().message());
    }
    std::error_code error = write_and_close(file, bytes);
    if (!error) {
        fs::rename(partial, target, error);
    }
    if (error) {
        fs::remove(partial);
        fail("write", path, error.message());
    }
}
