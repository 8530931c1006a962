// A whole SPLICER pass over any file with any options, checked against what must hold whatever
// the edit: neither when the window flushes nor taking unchanged lines at once changes the
// output; without a hit the output is the input's lines, each ended by CR LF; /LAST without TEXT
// removes nothing. A run that stops at its first edit, for its "@" file is missing, leaves the
// same output either way.
#include "foundation/arguments.h"
#include "fuzz_support.h"
#include "tests/support/pass_output.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const ScratchDir scratch(memoryBackedDirectory());

// A command-line argument: no zero byte (the system ends it there) and no double quote (the
// splitter removes it); a positional one never begins with "/".
std::string argument(FuzzedDataProvider &input, std::size_t maxLength, bool positional) {
    std::string text = input.ConsumeRandomLengthString(maxLength);
    std::erase(text, '\0');
    std::erase(text, '"');
    if (positional && !text.empty() && text[0] == '/')
        text[0] = '_';
    return text;
}

std::vector<std::string> commandLine(FuzzedDataProvider &input) {
    std::vector<std::string> arguments = {"source"};
    static const char *const switches[] = {"/REPL", "/NOLIN", "/C",   "/ONCE",
                                           "/BEF",  "/FIRST", "/LAST"};
    for (const char *name : switches)
        if (input.ConsumeBool())
            arguments.push_back(name);
    if (input.ConsumeBool())
        arguments.push_back("/INIGR=" + argument(input, 12, false));
    for (int positional = input.ConsumeIntegralInRange(0, 2); positional > 0; --positional) {
        std::string text = argument(input, 40, true);
        if (!text.empty())
            arguments.push_back(input.ConsumeBool() ? "@" + text : text);
    }
    return arguments;
}

// passOutput of a pass that must meet no failure.
std::string cleanOutput(const SplicerOptions &options, std::optional<std::int64_t> limit = {},
                        bool lineByLine = false) {
    std::string output = passOutput(options, limit, lineByLine);
    FUZZ_CHECK(ioResult == 0);
    return output;
}

// What a pass leaves in its output when its "@" file is missing: the run stops at its first edit
// (or ends normally when there is none). It ends the process, so it runs in a child. A small
// window limit makes the window flush often.
std::string stoppedOutput(SplicerOptions options, std::int64_t limit, bool lineByLine) {
    options.text = scratch.at("missing");
    std::remove(options.outputPath.c_str());
    pid_t child = fork();
    FUZZ_CHECK(child >= 0);
    if (child == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO); // the stop's report
        ioResult = 0;
        runPass(options, limit, lineByLine);
        _exit(0);
    }
    // The fuzzer's timer interrupts the wait every second: only the child's end counts.
    int status = 0;
    pid_t ended = -1;
    do
        ended = waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    FUZZ_CHECK(ended == child && WIFEXITED(status));
    return readBytes(options.outputPath);
}

bool anyLineHolds(const std::vector<std::string> &lines, const SplicerOptions &options) {
    for (const std::string &line : lines) {
        std::string searched = options.caseSensitive ? line : toUpperAscii(line);
        if (searched.find(options.searchString) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// The end of the input chooses the command line, its start is the text file and the source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> arguments = commandLine(input);
    std::int64_t tinyLimit = input.ConsumeIntegralInRange<std::int64_t>(-3, 40);
    // Where the source repeated over several read blocks ends (see below).
    std::size_t longEnd = 2 * 64 * 1024 + input.ConsumeIntegralInRange<std::size_t>(0, 4095);
    bool usable = false;
    SplicerOptions options = sortSplicerArguments(arguments, usable);
    if (!usable)
        return 0;
    // All files are valid and apart, so the pass never meets a failure that would end the run.
    options.editedPath = options.sourcePath = scratch.at("source");
    options.newFileGiven = true;
    options.outputPath = scratch.at("output");
    if (options.textFromFile)
        options.text = scratch.at("text"); // also for "@" alone, which would read standard input
    // Text that reading refuses stops the run with its report, which would end this process: the
    // files hold none (the reader's own target covers the refusals).
    writeBytes(scratch.at("text"), readableText(input.ConsumeRandomLengthString(300)));
    std::string source = readableText(input.ConsumeRemainingBytesAsString());
    writeBytes(options.editedPath, source);

    std::string output = cleanOutput(options);
    FUZZ_CHECK(cleanOutput(options, tinyLimit) == output);
    FUZZ_CHECK(cleanOutput(options, {}, true) == output);
    if (options.textFromFile && !source.empty()) {
        // Only whole blocks of 128 bytes stay at a stop: the source is made long enough to flush
        // several of them before it.
        std::string repeated;
        while (repeated.size() < 2048)
            repeated += source;
        SplicerOptions stopping = options;
        stopping.editedPath = stopping.sourcePath = scratch.at("repeated");
        writeBytes(stopping.editedPath, repeated);
        FUZZ_CHECK(stoppedOutput(stopping, tinyLimit, false) ==
                   stoppedOutput(stopping, tinyLimit, true));
    }

    if (!source.empty()) {
        // The source repeated over more than two read blocks (64 KiB): lines then meet the blocks'
        // edges at places that the source's length and longEnd choose, and runs of unchanged
        // lines grow long enough that the fast path writes them from the block read ahead.
        std::string repeated;
        while (repeated.size() < longEnd)
            repeated += source;
        SplicerOptions overBlocks = options;
        overBlocks.editedPath = overBlocks.sourcePath = scratch.at("long");
        writeBytes(overBlocks.editedPath, readableText(repeated.substr(0, longEnd)));
        FUZZ_CHECK(cleanOutput(overBlocks) == cleanOutput(overBlocks, {}, true));
        if (options.textFromFile) {
            std::int64_t limit = windowLimitFor(options.searchString.size());
            FUZZ_CHECK(stoppedOutput(overBlocks, limit, false) ==
                       stoppedOutput(overBlocks, limit, true));
        }
    }

    // Without an edit the output is the UTF-8 mark, if the source has one, and its lines, each
    // ended by the source's own line end.
    std::vector<std::string> lines = linesOf(source);
    std::string lineEnd = ownLineEndOf(source);
    std::string unchanged(dataOf(source).data() == source.data() ? "" : utf8Mark);
    for (const std::string &line : lines)
        unchanged += line + lineEnd;
    if (lines.empty())
        unchanged += lineEnd; // a pass makes at least one line
    if (options.position == PositionMode::searchHit && !anyLineHolds(lines, options))
        FUZZ_CHECK(output == unchanged);
    if (options.position == PositionMode::lastLine && options.replace && options.text.empty() &&
        !options.textFromFile)
        FUZZ_CHECK(output == unchanged);
    return 0;
}
