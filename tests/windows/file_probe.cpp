// Shows and sets what only a Windows program sees of a file, for the end-to-end tests that run
// the Windows programs under Wine: its attributes and its times, as GetFileAttributesA and
// GetFileTime give them.
//
//   file_probe show FILE                               prints "ATTRIBUTES CREATED WRITTEN"
//   file_probe set FILE ATTRIBUTES CREATED WRITTEN     sets the times, then the attributes
//
// Attributes are a number (decimal, or hexadecimal after 0x); times are counts of 100 ns since
// 1601, as the system keeps them. Exit code 0, or 2 with "error NUMBER" printed when a call fails,
// or 3 with the usage when the command line does not fit.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILETIME fileTime(unsigned long long count) {
    return {static_cast<DWORD>(count), static_cast<DWORD>(count >> 32)};
}

unsigned long long count(FILETIME time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int failed() {
    std::printf("error %lu\n", GetLastError());
    return 2;
}

// The file opened for its attributes alone, which no sharing forbids.
HANDLE openAttributes(const char *path, DWORD access) {
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int show(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failed();
    HANDLE file = openAttributes(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return failed();
    FILETIME created;
    FILETIME written;
    bool known = GetFileTime(file, &created, nullptr, &written);
    CloseHandle(file);
    if (!known)
        return failed();
    std::printf("%lu %llu %llu\n", attributes, count(created), count(written));
    return 0;
}

int set(const char *path, DWORD attributes, FILETIME created, FILETIME written) {
    HANDLE file = openAttributes(path, FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return failed();
    bool timed = SetFileTime(file, &created, nullptr, &written);
    CloseHandle(file);
    // No attributes at all is FILE_ATTRIBUTE_NORMAL.
    if (!timed || !SetFileAttributesA(path, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL))
        return failed();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "show") == 0)
        return show(argv[2]);
    if (argc == 6 && std::strcmp(argv[1], "set") == 0)
        return set(argv[2], std::strtoul(argv[3], nullptr, 0),
                   fileTime(std::strtoull(argv[4], nullptr, 0)),
                   fileTime(std::strtoull(argv[5], nullptr, 0)));
    std::puts("usage: file_probe show FILE | set FILE ATTRIBUTES CREATED WRITTEN");
    return 3;
}
