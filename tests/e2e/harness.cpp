/*
 * Starts the programs under test with posix_spawn, with an optional launcher in front, in a given
 * working directory, and captures standard output and standard error in scratch files. runWith
 * adds environment overrides, a timeout or a kill at a set time, and runs again a run that Wine
 * ended before the program ran. HeldRun keeps a process running, feeding its standard input
 * through a pipe while the test watches files appear. The printed* helpers build the console text
 * that the programs are expected to print, with the line end that depends on whether the program
 * is emulated.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

// The variable is used only when set and not empty; PROGRAM_LAUNCHER is split at white space, so
// "wine64" gives the launcher {"wine64"}, whose words are put in front of the program's path.
static Program programFrom(const char *variable, const char *fallback) {
    Program program;
    const char *chosen = std::getenv(variable);
    program.path = chosen && *chosen ? chosen : fallback;
    if (const char *launcher = std::getenv("PROGRAM_LAUNCHER")) {
        std::istringstream words(launcher);
        for (std::string word; words >> word;)
            program.launcher.push_back(word);
    }
    return program;
}

Program splicerProgram() {
    return programFrom("SPLICER_PROGRAM", DEFAULT_SPLICER);
}
Program valpickProgram() {
    return programFrom("VALPICK_PROGRAM", DEFAULT_VALPICK);
}

RunResult runIn(const std::string &directory, const Program &program,
                const std::vector<std::string> &arguments, const std::string &stdinBytes) {
    RunSettings settings;
    settings.stdinBytes = stdinBytes;
    return runWith(directory, program, arguments, settings);
}

// This process's environment with the "NAME=value" entries of overrides in place of its own.
static std::vector<std::string> environmentWith(const std::vector<std::string> &overrides) {
    // The name is the text up to the first '='; an entry without '=' counts as a name as a whole.
    auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    // Inherited entries whose name an override has are dropped and the overrides are added at the
    // end, so {"FAULT_INJECTION=alloc:1:8"} replaces any FAULT_INJECTION of this process.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string name = nameOf(*entry);
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const std::string &o) { return nameOf(o) == name; }))
            entries.push_back(*entry);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The pointers point into the strings' own buffers: they are valid only while words lives and is
// left unchanged; the final nullptr ends the list as argv and envp need.
static std::vector<char *> pointersTo(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (auto &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for pid; kills it at killAt (when set) or when it outlives timeoutSeconds.
static int waitFor(pid_t pid, const RunSettings &settings, RunResult &result) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    int status = 0;
    // With a kill time set, the kill comes at that time whatever the process is doing, and no
    // timeout applies: the blocking wait below then only reaps it.
    if (settings.killAfterMicroseconds >= 0) {
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(settings.killAfterMicroseconds));
        kill(pid, settings.killSignal); // a process that has ended already is not touched
    } else if (settings.timeoutSeconds > 0) {
        auto deadline = start + std::chrono::seconds(settings.timeoutSeconds);
        // Polls every 2 ms; waitpid with WNOHANG returns 0 while the child runs and reaps it once
        // it has ended.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                result.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Without a timeout the status is already there; after the kill the child still has to be
        // reaped by the blocking wait below.
        if (!result.timedOut)
            return status;
    }
    // Reached also when neither a kill time nor a timeout is set, and then it waits without limit.
    waitpid(pid, &status, 0);
    return status;
}

// One run of program, with no second attempt.
static RunResult runOnce(const std::string &directory, const Program &program,
                         const std::vector<std::string> &arguments, const RunSettings &settings) {
    // argv[0] is the launcher when there is one, else the program; posix_spawnp looks it up in
    // PATH.
    std::vector<std::string> words = program.launcher;
    words.push_back(program.path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv = pointersTo(words);
    std::vector<std::string> environment = environmentWith(settings.environment);
    std::vector<char *> envp = pointersTo(environment);

    // Standard input always comes from a file, empty when no bytes were given, so that a program
    // that reads it gets end-of-file rather than the test's own input.
    ScratchDir io;
    std::string inPath = io.at("stdin");
    // With stdoutPath set the program writes there, and result.output stays empty.
    std::string outPath = settings.stdoutPath.empty() ? io.at("stdout") : settings.stdoutPath;
    io.write("stdin", settings.stdinBytes);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (settings.stdinClosed)
        posix_spawn_file_actions_addclose(&actions, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    if (settings.stdoutClosed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawn_file_actions_addopen(&actions, 2, io.at("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child starts in directory, so the relative file names in arguments are looked up there.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    // A program that cannot be started fails the test and gives a default RunResult.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    int status = waitFor(pid, settings, result);
    // A process ended by a signal gets exit code -1; one that exited gets signal 0.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (settings.stdoutPath.empty() && !settings.stdoutClosed)
        result.output = io.read("stdout");
    result.errors = io.read("stderr");
    return result;
}

// What a run could have changed in a directory: every name below it with its type, size, inode
// and time of last change, to the nanosecond. Cheap enough for every run of a large file.
using DirectoryState = std::map<std::string, std::string>;

// An error while listing ends the walk without a report; lstat describes links themselves, and an
// entry that is gone by the time it is looked at is skipped.
static DirectoryState stateOf(const std::string &directory) {
    DirectoryState state;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0)
            continue;
        std::ostringstream fields;
        fields << st.st_mode << ' ' << st.st_size << ' ' << st.st_ino << ' ' << st.st_mtim.tv_sec
               << '.' << st.st_mtim.tv_nsec << ' ' << st.st_ctim.tv_sec << '.'
               << st.st_ctim.tv_nsec;
        state[it->path().string()] = fields.str();
    }
    return state;
}

// The most times that a run which Wine ended before the program ran is made (see runWith).
static constexpr int attemptsUnderWine = 3;

// True when the launcher is Wine.
static bool launchedByWine(const Program &program) {
    if (program.launcher.empty())
        return false;
    // Only the file name counts, so a launcher given by a full path is recognised too.
    std::string name = std::filesystem::path(program.launcher[0]).filename().string();
    return name == "wine" || name == "wine64";
}

// True when run shows nothing on standard output: captured empty, or an empty file.
static bool printedNothing(const RunResult &run, const RunSettings &settings) {
    // With stdoutPath set, a file that is missing, not a regular file or empty all count as
    // nothing printed.
    if (settings.stdoutPath.empty())
        return run.output.empty();
    struct stat st;
    return stat(settings.stdoutPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0;
}

// Under load Wine now and then ends a program with exit code 1 of its own before the program has
// run: nothing printed, no file touched. Neither Windows program ever ends with 1 itself (no
// error number there is 1, and a normal end is 0), so such a run says nothing about the program and
// is made again, at most twice: a program that did end with 1 would do so every time and still fail
// its test. Only a run that touched nothing is made again, so the second run meets the same
// files as the first, and a kill the test asked for, a time-out or any output is never hidden.
RunResult runWith(const std::string &directory, const Program &program,
                  const std::vector<std::string> &arguments, const RunSettings &settings) {
    bool watched = launchedByWine(program);
    for (int attempt = 1;; ++attempt) {
        // The directory is recorded only under Wine, the one case where the comparison below is
        // made.
        DirectoryState before = watched ? stateOf(directory) : DirectoryState();
        RunResult run = runOnce(directory, program, arguments, settings);
        // Every condition must hold; a timed-out run, a signal, any output or any change in the
        // directory returns the run as it is.
        bool endedByWine = watched && run.exitCode == 1 && run.signal == 0 && !run.timedOut &&
                           printedNothing(run, settings) && stateOf(directory) == before;
        if (!endedByWine || attempt == attemptsUnderWine)
            return run;
    }
}

std::string printedLineEnd() {
    // A Windows program prints CR LF and a native one LF; the choice follows splicerProgram even
    // for VALPICK's output.
    return splicerProgram().emulated() ? "\r\n" : "\n";
}

std::string printedLine(const std::string &text) {
    return text + printedLineEnd();
}

// Each crlfMark becomes printedLineEnd and the text between marks is kept; with A, a mark and B
// this gives "A\r\nB" for an emulated program and "A\nB" otherwise.
std::string printedText(const std::string &text) {
    std::string printed;
    // Without a further mark, mark is text.size(), the rest is copied, and at then reaches past
    // the end, which ends the loop.
    for (std::size_t at = 0, mark; at < text.size(); at = mark + crlfMark.size()) {
        mark = std::min(text.find(crlfMark, at), text.size());
        printed += text.substr(at, mark - at);
        if (mark < text.size())
            printed += printedLineEnd();
    }
    return printed;
}

std::string lineEndOfTextWithoutOne() {
    return printedLineEnd(); // the same kind on each side: the system's own
}

// lines, each a console line.
static std::string printedLines(std::initializer_list<const char *> lines) {
    std::string text;
    for (const char *line : lines)
        text += printedLine(line);
    return text;
}

// Each line has to match the program's usage text exactly and ends in the console line end.
const std::string splicerUsage = printedLines({
    "SPLICER   Modifiy a file, inserting/replacing either lines or text in a file.",
    "usage: SPLICER File SEARCHstring|/FIRST|/LAST [TEXT] {switches}",
    " /FIRST, /LAST or SEARCHstring -> position in file/ini-group.",
    " TEXT    What to insert/replace the found. TEXT is a string, a filename with a",
    "         leading \"@\" or nothing (i.e. remove the line/text).",
    " /C      Casesensitive search for SEARCHstring.",
    " /NOLIN  Insert/replace characters, not whole lines.",
    " /ONCE   Modify first found occurence only.",
    " /REPL   Replace instead of insert.",
    " /BEF    If insert, insert text before the found text (default after).",
    " /INIGR= Search in specified IniFileGroup only (eg. [Boot] ).",
    " /NEW=   Create specified file, default: return output to sourcefile.",
});

const std::string valpickUsage = printedLines({
    "VALPICK   Peeks a value from an ini-file.",
    "usage: VALPICK File GROUP ValueName {options} [TEXT]",
    " GROUP : could optionally be enclossed in brackets.",
    " /DEF= : Value to return, if not found in inifile (default blank).",
    " /LINE : Return whole line, not only the value.",
    " /FULL : Return the full value, do NOT strip spaces at either end.",
    " TEXT  : Text to format output, the value will replace a #, or append if none.",
});

// The pipe ends carry O_CLOEXEC so that they do not stay open in the child; the read end becomes
// its standard input through dup2, and the write end is kept in input. The child gets this
// process's environment without overrides, and pid stays unset when starting fails.
HeldRun::HeldRun(const std::string &directory, const Program &program,
                 const std::vector<std::string> &arguments) {
    std::vector<std::string> words = program.launcher;
    words.push_back(program.path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv = pointersTo(words);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    input = ends[1];
    std::string outPath = io.at("stdout");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, io.at("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the read end is closed, so the child sees end-of-file as soon as input
    // is closed.
    close(ends[0]);
}

RunResult HeldRun::finish(const std::string &text) {
    RunResult result;
    if (input >= 0) {
        // A write to a child that has ended then fails with an error instead of the signal ending
        // the test process.
        std::signal(SIGPIPE, SIG_IGN);
        if (write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot send standard input";
        close(input);
        input = -1;
    }
    if (pid > 0) {
        RunSettings bound;
        bound.timeoutSeconds = 60;
        int status = waitFor(pid, bound, result);
        // pid is reset, so a second finish neither waits nor reads again and returns a default
        // result.
        pid = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.output = io.read("stdout");
        result.errors = io.read("stderr");
    }
    return result;
}

// Waits until done() holds, looking every millisecond, for at most seconds; done() then.
template <typename Done> static bool waitUntil(Done done, int seconds) {
    // done() is asked once more after the loop, so a state reached right at the deadline still
    // counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// How the process pid ended, leaving it to be waited for; false while it runs.
static bool endOf(int pid, siginfo_t &end) {
    // WNOWAIT leaves the child to be waited for, so finish can still reap it. With WNOHANG and no
    // ended child, waitid succeeds and leaves si_pid at 0, which the zeroed end and the si_pid
    // test tell apart.
    end = {};
    return pid > 0 &&
           waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           end.si_pid == pid;
}

bool HeldRun::sendPart(const std::string &text) {
    // After the write it waits up to 30 seconds until the pipe is empty, that is until the child
    // has read every byte, or until it has ended; true only when it was read and the child still
    // runs.
    if (input < 0 || write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    auto taken = [&] {
        int waiting = 0;
        return ioctl(input, FIONREAD, &waiting) == 0 && waiting == 0;
    };
    return waitUntil([&] { return taken() || ended(); }, 30) && !ended();
}

bool HeldRun::ended() const {
    siginfo_t end;
    return endOf(pid, end);
}

bool HeldRun::endsWithin(int seconds) const {
    return waitUntil([&] { return ended(); }, seconds);
}

// The run is returned as soon as path exists, and also when it ended or 30 seconds passed without
// it; only the run that Wine ended in the way runWith describes is made again, at most
// attemptsUnderWine times.
std::unique_ptr<HeldRun> heldUntilAppears(const std::string &directory, const Program &program,
                                          const std::vector<std::string> &arguments,
                                          const std::string &path) {
    struct stat st;
    auto present = [&] { return lstat(path.c_str(), &st) == 0; };
    for (int attempt = 1;; ++attempt) {
        DirectoryState before = stateOf(directory);
        auto run = std::make_unique<HeldRun>(directory, program, arguments);
        if (waitUntil([&] { return present() || run->ended(); }, 30) && present())
            return run;
        siginfo_t end;
        bool endedByWine = launchedByWine(program) && endOf(run->pid, end) &&
                           end.si_code == CLD_EXITED && end.si_status == 1 &&
                           run->io.read("stdout").empty() && stateOf(directory) == before;
        if (!endedByWine || attempt == attemptsUnderWine)
            return run;
        // The ended run is reaped and its pipe closed before the next attempt.
        run->finish("");
    }
}

bool appears(const std::string &path) {
    struct stat st;
    // At most 3000 looks 10 ms apart, about 30 seconds.
    for (int i = 0; i < 3000; ++i) {
        if (lstat(path.c_str(), &st) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool isRuntimeErrorReport(const std::string &output, int number) {
    char digits[16];
    // The number is right-aligned in three places: 2 gives "  2", and 1117 keeps its four digits.
    std::snprintf(digits, sizeof digits, "%3d", number);
    std::regex pattern(std::string("Runtime error ") + digits + " at [0-9A-F]{8}" +
                       printedLineEnd());
    // regex_match needs the whole output to be this one line: the number, " at ", eight
    // hexadecimal digits in upper case and the console line end.
    return std::regex_match(output, pattern);
}
