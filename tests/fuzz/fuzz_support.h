// Shared by the fuzz targets: the invariant check, a scratch directory, and the lines of a file
// as the programs read them and where reading refuses it, worked out independently of the reader
// under test. The targets run on POSIX builds only.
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
// memory where it can, for each input writes and reads its files anew, thousands of times a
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

// Where reading refuses bytes: 0 when the data begins with a UTF-16 byte-order mark, else at the
// first LF that no CR comes right before; npos when it refuses nothing. Only the data counts:
// nothing from a ^Z on.
inline std::size_t refusedFrom(std::string_view bytes) {
    std::string_view data = bytes.substr(0, bytes.find('\x1A'));
    std::string_view start = data.substr(0, 2);
    if (start == "\xFF\xFE" || start == "\xFE\xFF")
        return 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return i;
    return std::string_view::npos;
}

// bytes with nothing that reading refuses: each lone LF and the first byte of a byte-order mark
// become "_". A target whose run would end the process at a refusal feeds this to it.
inline std::string readableText(std::string bytes) {
    for (std::size_t at; (at = refusedFrom(bytes)) != std::string::npos;)
        bytes[at] = '_';
    return bytes;
}
