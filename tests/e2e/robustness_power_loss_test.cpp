// Power loss at any moment of a SPLICER run, simulated: the run records the platform calls it
// makes (FAULT_INJECTION_TRACE, see foundation/src/platform/fault_injection.h), and the calls are
// replayed against a small model of a file system that loses, at a crash, what was not made
// durable. For every prefix of the run and every state that the model allows after a crash there,
// the source's name must hold the old content whole or the new content whole.
//
// The model's rules:
// 1. A file's data. The run writes each file it creates front to back, once. Data written since
//    the file's last flush may be lost at a crash wholly or in part: what survives is a prefix of
//    what was written, at least what the last flush made durable. Emptying an existing file is
//    such a change too: until a flush, the crash may bring back the file's former content.
// 2. A directory's entries. Creating a name, deleting one and renaming (moving) are pending in
//    their directory, in the order they were made, until that directory is synced. A crash keeps
//    any prefix of the pending changes: a later one never survives without the earlier ones.
// 3. What makes things durable: a flush makes the file's data durable (not its name); a move
//    syncs the directory before the call returns, as the platform seam promises (a crash inside
//    the call may still find the rename pending); a replacement is followed by its own sync of
//    the directory. Nothing else does.
// 4. Contents are told apart by length: a file that the run wrote holds the new content whole
//    exactly when all of it survived and its length is that of the result.
//
// A run that ended with 0 must also survive a crash right after it in which every change that
// was not made durable is lost: then the new content must be under the name.
//
// The old order of replacing, erasing the source and then renaming the result, is kept as a case
// that the model must reject, and so are a replacement whose data was not flushed first and one
// whose directory was not synced after it: the test is seen to catch what it is meant to catch.
//
// The model trusts that a flush and a sync that the trace records reached the disk; a second
// test records the real system calls of a run and requires them.
#include "fault_sweep.h"
#include "robustness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

namespace {

// One recorded platform call.
struct Call {
    std::string kind;
    long long handle = -1;
    unsigned long long number = 0;
    std::string name, otherName;
};

// "<call> <handle> <number> <name> <other name>", separated by tabs.
std::vector<Call> parseTrace(const std::string &text) {
    std::vector<Call> calls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 5)
            continue;
        calls.push_back(
            {fields[0], std::stoll(fields[1]), std::stoull(fields[2]), fields[3], fields[4]});
    }
    return calls;
}

// A name as one file system path: Windows separators and "name\.." resolved without the disk.
std::string plainName(const std::string &name) {
    std::vector<std::string> parts;
    std::string part;
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::istringstream pieces(text);
    while (std::getline(pieces, part, '/')) {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string joined;
    for (const auto &p : parts)
        joined += (joined.empty() ? "" : "/") + p;
    return joined;
}

std::string directoryOf(const std::string &name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

struct FileData {
    std::optional<std::string> former; // the content at the start, while it may come back
    bool emptied = false;              // written by the run (created, or emptied at the start)
    long durable = 0;                  // bytes of the run's data that a flush made durable
    long written = 0;                  // bytes of the run's data written so far
};

// A change of a directory: name -> file (a create), name removed (delete: file -1), or a rename
// of name to otherName.
struct EntryChange {
    std::string name, otherName;
    int file = -1;
    bool rename = false;
};
using Entries = std::map<std::string, int>;

void applyChange(Entries &entries, const EntryChange &change) {
    if (change.rename) {
        auto found = entries.find(change.name);
        if (found == entries.end())
            return;
        int file = found->second;
        entries.erase(found);
        entries[change.otherName] = file;
    } else if (change.file < 0) {
        entries.erase(change.name);
    } else {
        entries[change.name] = change.file;
    }
}

struct Directory {
    Entries durable;
    std::vector<EntryChange> pending;
    Entries now() const {
        Entries entries = durable;
        for (const auto &change : pending)
            applyChange(entries, change);
        return entries;
    }
    void sync() {
        durable = now();
        pending.clear();
    }
};

struct FileSystem {
    std::vector<FileData> files;
    std::map<std::string, Directory> directories;
    std::map<long long, int> handles; // open handle -> file

    Directory &directoryFor(const std::string &name) { return directories[directoryOf(name)]; }
    std::optional<int> lookUp(const std::string &name) {
        Entries entries = directoryFor(name).now();
        auto found = entries.find(name);
        return found == entries.end() ? std::nullopt : std::optional<int>(found->second);
    }
};

// One step of a replay; a crash may come after any step.
using Step = std::function<void(FileSystem &)>;

void renameStep(std::vector<Step> &steps, const std::string &from, const std::string &to) {
    steps.push_back([=](FileSystem &fs) {
        fs.directoryFor(to).pending.push_back({from, to, -1, true});
    });
    steps.push_back([=](FileSystem &fs) {
        fs.directoryFor(to).sync();
        fs.directoryFor(from).sync();
    });
}

std::vector<Step> stepsOf(const std::vector<Call> &calls) {
    std::vector<Step> steps;
    for (const Call &call : calls) {
        std::string name = plainName(call.name), other = plainName(call.otherName);
        if (call.kind == "create") {
            steps.push_back([=](FileSystem &fs) {
                std::optional<int> file = fs.lookUp(name);
                if (call.number == 1) { // for writing: created, or emptied
                    if (!file) {
                        fs.files.push_back({});
                        file = static_cast<int>(fs.files.size() - 1);
                        fs.directoryFor(name).pending.push_back({name, "", *file, false});
                    }
                    FileData &data = fs.files[static_cast<std::size_t>(*file)];
                    data.emptied = true;
                    data.durable = data.written = 0;
                }
                fs.handles[call.handle] = file.value_or(-1);
            });
        } else if (call.kind == "write") {
            steps.push_back([=](FileSystem &fs) {
                fs.files[static_cast<std::size_t>(fs.handles.at(call.handle))].written +=
                    static_cast<long>(call.number);
            });
        } else if (call.kind == "flush") {
            steps.push_back([=](FileSystem &fs) {
                FileData &data = fs.files[static_cast<std::size_t>(fs.handles.at(call.handle))];
                data.durable = data.written;
                if (data.emptied)
                    data.former.reset();
            });
        } else if (call.kind == "delete" || call.kind == "leftover") {
            steps.push_back([=](FileSystem &fs) {
                fs.directoryFor(name).pending.push_back({name, "", -1, false});
            });
        } else if (call.kind == "move") {
            renameStep(steps, name, other);
        } else if (call.kind == "replace") {
            steps.push_back([=](FileSystem &fs) {
                fs.directoryFor(other).pending.push_back({name, other, -1, true});
            });
        } else if (call.kind == "sync") {
            steps.push_back([=](FileSystem &fs) { fs.directoryFor(name).sync(); });
        }
        // Reads and closes change nothing on the disk.
    }
    return steps;
}

// The contents that file may hold after a crash: its former content, or as much of the run's
// data as survives (any length from the durable part to all of it; the two ends stand for all).
struct Content {
    bool former = false;
    std::string bytes; // the former content
    long length = 0;   // of the run's data
};
std::vector<Content> contentsAfterCrash(const FileData &data) {
    std::vector<Content> contents;
    if (data.former)
        contents.push_back({true, *data.former, 0});
    if (data.emptied) {
        contents.push_back({false, "", data.durable});
        contents.push_back({false, "", data.written});
    }
    return contents;
}

// A file system that holds the files of start, durably.
FileSystem fileSystemHolding(const Files &start) {
    FileSystem fs;
    for (const auto &[name, bytes] : start) {
        fs.files.push_back({bytes});
        fs.directoryFor(name).durable[name] = static_cast<int>(fs.files.size() - 1);
    }
    return fs;
}

// The first crash state in which source holds neither old nor the result whole; empty if none.
std::string firstBrokenState(const std::vector<Step> &steps, const Files &start,
                             const std::string &source, const std::string &result) {
    FileSystem fs = fileSystemHolding(start);
    for (std::size_t done = 0; done <= steps.size(); ++done) {
        if (done > 0)
            steps[done - 1](fs);
        const Directory &directory = fs.directoryFor(source);
        for (std::size_t kept = 0; kept <= directory.pending.size(); ++kept) {
            Entries entries = directory.durable;
            for (std::size_t i = 0; i < kept; ++i)
                applyChange(entries, directory.pending[i]);
            std::string where =
                "after step " + std::to_string(done) + " with " + std::to_string(kept) + " of " +
                std::to_string(directory.pending.size()) + " pending directory changes: ";
            auto found = entries.find(source);
            if (found == entries.end())
                return where + source + " is missing";
            for (const Content &content :
                 contentsAfterCrash(fs.files[static_cast<std::size_t>(found->second)])) {
                bool whole = content.former ? content.bytes == start.at(source)
                                            : content.length == static_cast<long>(result.size());
                if (!whole)
                    return where + source + " holds " +
                           (content.former ? "another file's content"
                                           : std::to_string(content.length) + " of " +
                                                 std::to_string(result.size()) + " bytes");
            }
        }
    }
    return "";
}

// What source holds when the machine crashes right after the whole run and every change that was
// not made durable is lost; empty when that is the result, whole: a run that ended with 0 must
// not come back as the old file.
std::string lostAfterSuccess(const std::vector<Step> &steps, const Files &start,
                             const std::string &source, const std::string &result) {
    FileSystem fs = fileSystemHolding(start);
    for (const Step &step : steps)
        step(fs);
    const Entries &entries = fs.directoryFor(source).durable;
    auto found = entries.find(source);
    if (found == entries.end())
        return source + " is missing";
    const FileData &data = fs.files[static_cast<std::size_t>(found->second)];
    if (!data.emptied)
        return source + " holds its old content";
    if (data.durable != static_cast<long>(result.size()))
        return source + " holds " + std::to_string(data.durable) + " of " +
               std::to_string(result.size()) + " bytes";
    return "";
}

// The calls of calls with every replacement made the old way: the existing name erased first.
std::vector<Call> eraseThenRename(const std::vector<Call> &calls) {
    std::vector<Call> changed;
    for (const Call &call : calls) {
        if (call.kind == "replace") {
            changed.push_back({"delete", -1, 0, call.otherName, ""});
            changed.push_back({"move", -1, 0, call.name, call.otherName});
        } else {
            changed.push_back(call);
        }
    }
    return changed;
}

std::vector<Call> without(const std::vector<Call> &calls, const std::string &kind) {
    std::vector<Call> changed;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(changed),
                 [&](const Call &call) { return call.kind != kind; });
    return changed;
}

TEST(RobustnessPowerLoss, TheSourceIsOldOrNewWholeAfterACrashAnywhere) {
    Program splicer = splicerProgram();
    if (!canInjectFaults(splicer))
        GTEST_SKIP() << "this build cannot record its platform calls";
    std::string source;
    for (int i = 0; i < 2000; ++i)
        source += "key" + std::to_string(i) + "=" + std::string(i % 50, 'v') +
                  (i % 97 == 0 ? " path\r\n" : "\r\n");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        Files start;
    };
    const Case cases[] = {
        {"replace the source", {"app.ini", "path", "Backup=1"}, {{"app.ini", source}}},
        {"text file",
         {"app.ini", "/LAST", "@ins.txt"},
         {{"app.ini", source}, {"ins.txt", "p=1\r\n"}}},
        {"a temporary file left over",
         {"app.ini", "path", "/REPL"},
         {{"app.ini", source}, {temporaryName, std::string(70000, 'x')}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir, logs;
        for (const auto &[name, bytes] : c.start)
            dir.write(name, bytes);
        RunSettings settings;
        settings.environment = {"FAULT_INJECTION_TRACE=" +
                                pathForProgram(splicer, logs.at("trace"))};
        RunResult run = runWith(dir.path, splicer, c.arguments, settings);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string result = dir.read("app.ini");
        ASSERT_NE(result, source);
        std::vector<Call> calls = parseTrace(logs.read("trace"));
        ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Call &call) {
            return call.kind == "replace";
        })) << "the trace holds the replacement";

        EXPECT_EQ(firstBrokenState(stepsOf(calls), c.start, "app.ini", result), "");
        EXPECT_NE(firstBrokenState(stepsOf(eraseThenRename(calls)), c.start, "app.ini", result), "")
            << "erasing the source before the rename leaves a moment without it";
        EXPECT_NE(firstBrokenState(stepsOf(without(calls, "flush")), c.start, "app.ini", result),
                  "")
            << "a result not flushed before the rename may lose its data";
        EXPECT_EQ(lostAfterSuccess(stepsOf(calls), c.start, "app.ini", result), "");
        EXPECT_NE(lostAfterSuccess(stepsOf(without(calls, "sync")), c.start, "app.ini", result), "")
            << "a rename that no sync of the directory follows may be lost after success";
    }
}

// The system calls that make a replacement durable, recorded by strace: the temporary file is
// synced before it takes the source's name, relative to the directory handle that the run
// opened, and that directory is synced after the rename.
TEST(RobustnessPowerLoss, TheSystemCallsSyncTheResultBeforeTheRenameAndTheDirectoryAfter) {
    Program splicer = splicerProgram();
    if (splicer.emulated())
        GTEST_SKIP() << "the system calls of the POSIX build";
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is needed (package strace)";
    ScratchDir dir, logs;
    dir.write("x.ini", "[A]\r\n");
    Program traced = splicer;
    traced.launcher = {"strace", "-qq",
                       "-o",     logs.at("calls"),
                       "-e",     "trace=openat,fsync,fdatasync,rename,renameat,renameat2"};
    RunResult run = runIn(dir.path, traced, {"x.ini", "/LAST", "k=1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(dir.read("x.ini"), "[A]\r\nk=1\r\n");

    std::vector<std::string> lines;
    std::istringstream text(logs.read("calls"));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    auto result = [](const std::string &line) {
        auto equals = line.rfind(" = ");
        return equals == std::string::npos ? std::string() : line.substr(equals + 3);
    };
    auto findLine = [&](std::size_t from, auto matches) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (matches(lines[i]))
                return i;
        return lines.size();
    };
    const std::string quoted = "\"" + temporaryName + "\"";
    std::size_t created = findLine(0, [&](const std::string &line) {
        return line.find(quoted) != std::string::npos && line.find("O_CREAT") != std::string::npos;
    });
    ASSERT_LT(created, lines.size()) << "no creation of the temporary file";
    std::string file = result(lines[created]);
    std::size_t renamed = findLine(created, [&](const std::string &line) {
        return line.rfind("rename", 0) == 0 && line.find(quoted) != std::string::npos &&
               result(line) == "0";
    });
    ASSERT_LT(renamed, lines.size()) << "no rename of the temporary file";
    // renameat(D, "~~splc~~.tmp", D, "x.ini"): both names relative to the directory's handle.
    std::string rename = lines[renamed];
    std::string directory = rename.substr(rename.find('(') + 1);
    directory = directory.substr(0, directory.find(','));
    EXPECT_NE(rename.find(directory + ", \"x.ini\""), std::string::npos)
        << "the rename is not made relative to one directory handle: " << rename;
    EXPECT_NE(directory.find_first_not_of("0123456789"), 0u) << rename;
    EXPECT_LT(findLine(created,
                       [&](const std::string &line) {
                           return line.rfind("fsync(" + file + ")", 0) == 0 && result(line) == "0";
                       }),
              renamed)
        << "the temporary file is not synced before the rename";
    EXPECT_LT(findLine(renamed,
                       [&](const std::string &line) {
                           return line.rfind("fsync(" + directory + ")", 0) == 0 &&
                                  result(line) == "0";
                       }),
              lines.size())
        << "the directory is not synced after the rename";
}

} // namespace
