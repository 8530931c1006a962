// A reader for the replacement test: opens a file again and again, as fast as it can, reads it
// whole and closes it, until a stop file appears. Every open must find the file, and every
// content must be whole: exactly length bytes, from its first line to its last.
//   file_reader <file> <length> <first line> <last line> <stop file>
// Prints "<opens> <missing> <broken>" and creates "<stop file>.ready" after its first read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The whole file, or false when it cannot be opened.
bool readWhole(const char *path, std::string &content) {
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    content.clear();
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        content.append(block, static_cast<std::size_t>(got));
    close(fd);
    return true;
}

bool whole(const std::string &content, std::size_t length, const std::string &first,
           const std::string &last) {
    return content.size() == length && content.compare(0, first.size(), first) == 0 &&
           content.compare(content.size() - last.size(), last.size(), last) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6)
        return 2;
    const char *file = argv[1];
    std::size_t length = std::strtoul(argv[2], nullptr, 10);
    std::string first = std::string(argv[3]) + "\r\n";
    std::string last = std::string(argv[4]) + "\r\n";
    const char *stop = argv[5];
    long opens = 0, missing = 0, broken = 0;
    std::string content;
    for (;;) {
        if (opens % 16 == 0 && exists(stop))
            break;
        ++opens;
        if (!readWhole(file, content)) {
            ++missing;
            continue;
        }
        if (!whole(content, length, first, last))
            ++broken;
        if (opens == 1) {
            std::string ready = std::string(stop) + ".ready";
            int fd = open(ready.c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd >= 0)
                close(fd);
        }
    }
    std::printf("%ld %ld %ld\n", opens, missing, broken);
    return 0;
}
