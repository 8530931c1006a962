// Files for the tests: a fresh directory for one test, removed with everything in it at the end,
// and the bytes and names that it holds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// File name -> bytes: what a directory holds, a directory itself as "name/" with no bytes.
using Files = std::map<std::string, std::string>;

// The bytes of the file at path; "<missing>" when it cannot be read.
inline std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream bytes; // one bulk copy: files of many megabytes are read fast
    bytes << in.rdbuf();
    return bytes.str();
}

// Creates or empties the file at path and writes bytes to it.
inline void writeBytes(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Names in directory, sorted ("." and ".." left out).
inline std::vector<std::string> namesIn(const std::string &directory) {
    std::vector<std::string> result;
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                result.push_back(name);
        }
        closedir(dir);
    }
    std::sort(result.begin(), result.end());
    return result;
}

struct ScratchDir {
    std::string path;

    // A new directory below base, or below $TMPDIR (else /tmp) when base is empty.
    explicit ScratchDir(std::string base = {}) {
        if (base.empty()) {
            const char *variable = std::getenv("TMPDIR");
            base = variable && *variable ? variable : "/tmp";
        }
        std::string pattern = base + "/scratch.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a directory in " + base);
        path = pattern;
    }
    // Read-only files and directories that a test made are removed too.
    ~ScratchDir() {
        chmod(path.c_str(), 0700);
        nftw(path.c_str(), openDirectory, 16, FTW_PHYS);
        nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string at(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, std::string_view bytes) const {
        writeBytes(at(name), bytes);
    }
    std::string read(const std::string &name) const { return readBytes(at(name)); }
    bool exists(const std::string &name) const {
        struct stat st;
        return lstat(at(name).c_str(), &st) == 0;
    }
    // Names in the directory, sorted.
    std::vector<std::string> names() const { return namesIn(path); }

    // Every name in the directory and below with its bytes.
    Files snapshot() const {
        Files files;
        std::vector<std::string> pending = {""};
        while (!pending.empty()) {
            std::string folder = pending.back();
            pending.pop_back();
            for (const std::string &name : namesIn(at(folder))) {
                std::string relative = folder + name;
                struct stat st;
                if (lstat(at(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    files[relative + "/"] = "";
                    pending.push_back(relative + "/");
                } else {
                    files[relative] = read(relative);
                }
            }
        }
        return files;
    }

  private:
    // Before its entries are visited, so that they can be removed.
    static int openDirectory(const char *name, const struct stat *, int type, struct FTW *) {
        if (type == FTW_D)
            chmod(name, 0700);
        return 0;
    }
    static int removeEntry(const char *name, const struct stat *, int, struct FTW *) {
        chmod(name, 0700);
        return std::remove(name);
    }
};
