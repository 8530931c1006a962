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

// The UTF-8 byte-order mark, which reading skips at the start of the data.
inline constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// The data of bytes: up to the first ^Z, without a UTF-8 mark at its start.
inline std::string_view dataOf(std::string_view bytes) {
    std::string_view data = bytes.substr(0, bytes.find('\x1A'));
    if (data.starts_with(utf8Mark))
        data.remove_prefix(utf8Mark.size());
    return data;
}

// The lines of bytes: a ^Z ends the data, a UTF-8 mark at its start is no part of it, a line ends
// at a CR and one LF right after it, or at an LF.
inline std::vector<std::string> linesOf(std::string_view bytes) {
    std::string_view data = dataOf(bytes);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = std::min(data.find_first_of("\r\n", at), data.size());
        lines.emplace_back(data.substr(at, end - at));
        at = end + 1;
        if (end < data.size() && data[end] == '\r' && at < data.size() && data[at] == '\n')
            ++at;
    }
    return lines;
}

// The line end of the kind of bytes' text: CR LF when its first line end is a CR, else LF.
inline std::string ownLineEndOf(std::string_view bytes) {
    std::string_view data = dataOf(bytes);
    std::size_t end = data.find_first_of("\r\n");
    return end != std::string_view::npos && data[end] == '\r' ? "\r\n" : "\n";
}

// Where reading refuses bytes: 0 when the data begins with a UTF-16 byte-order mark; with
// afterEndOfText, at a ^Z that a byte other than ^Z follows; npos when it refuses nothing.
inline std::size_t refusedFrom(std::string_view bytes, bool afterEndOfText = false) {
    std::string_view data = bytes.substr(0, bytes.find('\x1A'));
    std::string_view start = data.substr(0, 2);
    if (start == "\xFF\xFE" || start == "\xFE\xFF")
        return 0;
    if (afterEndOfText && data.size() < bytes.size() &&
        bytes.find_first_not_of('\x1A', data.size()) != std::string_view::npos)
        return data.size();
    return std::string_view::npos;
}

// bytes with nothing that reading refuses: the first byte of a UTF-16 byte-order mark and, with
// afterEndOfText, each ^Z that a byte other than ^Z follows become "_". A target whose run would
// end the process at a refusal feeds this to it.
inline std::string readableText(std::string bytes, bool afterEndOfText = true) {
    for (std::size_t at; (at = refusedFrom(bytes, afterEndOfText)) != std::string::npos;)
        bytes[at] = '_';
    return bytes;
}
