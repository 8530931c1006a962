// Shared by the fuzz targets: the invariant check, a scratch directory, and the lines of a file
// as the programs read them, worked out independently of the reader under test.
#pragma once

#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A broken invariant is a crash to libFuzzer, which keeps the input that showed it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Where the scratch directory of a target goes, which holds the files of one input at a time: in
// memory where it can, for closing a written file syncs it to the disk, thousands of times a
// second. Empty for the usual temporary directory.
inline std::string memoryBackedDirectory() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "";
}

// The lines of bytes: a ^Z ends the data, a line ends at a CR and one LF right after it.
inline std::vector<std::string> linesOf(std::string_view bytes) {
    std::string_view data = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = std::min(data.find('\r', at), data.size());
        lines.emplace_back(data.substr(at, end - at));
        at = end + 1;
        if (end < data.size() && at < data.size() && data[at] == '\n')
            ++at;
    }
    return lines;
}
