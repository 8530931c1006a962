// What SPLICER's pass leaves in its output when the run stops early, with unchanged lines taken
// at once and with every line taken by itself. A missing "@" file (at the first edit) and a
// failing read or write stop both passes at the same place in the source, and the window
// flushes at the same places either way: the two must leave the same bytes. A memory request
// may fail at other places in the two passes, which take their memory differently: there the
// output must be the start of the full result in whole 128-byte blocks. The read, write and
// memory request that fail are the n-th, for every n that the run reaches (see
// foundation/src/platform/fault_injection.h).
#include "fault_sweep.h"
#include "foundation/line_file.h"
#include "robustness.h"
#include "tests/support/pass_sources.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const Program passRunner{{}, SPLICER_PASS_RUNNER};

// How a run ended and what its output file holds.
struct Stop {
    int exitCode = -1;
    std::string output;
};

// The runner's command line for SPLICER's arguments, taking lines at once or single.
std::vector<std::string> runnerArguments(std::vector<std::string> arguments, bool single) {
    arguments.insert(arguments.begin(), single ? "single" : "atonce");
    arguments.push_back("/NEW=out");
    return arguments;
}

// The files of a run: source and, for "@", the text file "lines".
PrepareDirectory sourceFiles(const std::string &source) {
    return [&source](const ScratchDir &dir) {
        dir.write("source", source);
        dir.write("lines", "p\r\nq");
    };
}

// The bytes of the output file, none when the run stopped before it made the file.
std::string outputIn(const ScratchDir &dir) {
    return dir.exists("out") ? dir.read("out") : "";
}

Stop runPass(const std::string &source, const std::vector<std::string> &arguments, bool single) {
    ScratchDir dir;
    sourceFiles(source)(dir);
    RunResult run = runIn(dir.path, passRunner, runnerArguments(arguments, single));
    return {run.exitCode, outputIn(dir)};
}

::testing::AssertionResult sameStop(const Stop &atOnce, const Stop &single) {
    if (atOnce.exitCode != single.exitCode)
        return ::testing::AssertionFailure()
               << "exit codes " << atOnce.exitCode << " and " << single.exitCode;
    return sameBytes(atOnce.output, single.output);
}

// What a run whose memory may run out leaves: what the run without a fault leaves (the full
// result, or the stop at a refused line) when it ended as that run, else the report's exit code
// and the start of that output in whole blocks.
::testing::AssertionResult wholeBlocksOf(const Stop &stop, const Stop &full) {
    if (stop.exitCode == full.exitCode)
        return sameBytes(stop.output, full.output);
    if (stop.exitCode != errorNumber::outOfStringMemory)
        return ::testing::AssertionFailure()
               << "exit code " << stop.exitCode << " where " << full.exitCode << " or "
               << errorNumber::outOfStringMemory << " was expected";
    if (stop.output.size() % lineFileBlockSize != 0)
        return ::testing::AssertionFailure()
               << stop.output.size() << " bytes are not whole blocks of " << lineFileBlockSize;
    return sameBytes(stop.output, full.output.substr(0, stop.output.size()));
}

// The same command line with its text read from a file that does not exist.
std::vector<std::string> withMissingTextFile(std::vector<std::string> arguments) {
    auto text = arguments.begin() + 2;
    if (text == arguments.end() || (*text)[0] == '/')
        arguments.insert(text, "@missing.txt");
    else
        *text = "@missing.txt";
    return arguments;
}

// The third source has a ^Z with data after it right after a hit line, past the window's first
// flushes: the source is refused there, and the stop leaves whole flushed blocks. The last is LF
// text.
const std::string sources[] = {windowEdgeSource(),
                               blockEdgeSource(),
                               windowEdgeSource() + windowEdgeSource() + "path\r\n\x1Ak=1\r\n",
                               longLineSource(),
                               groupEndSource(),
                               withLineEnd(windowEdgeSource() + "lf\r\npath\rk\n", "\n")};

// Fails each call of failures, for every n that the line-by-line pass over source reaches; the
// pass that takes lines at once, failing at the same call in a directory of its own, must end
// the same and leave the same output.
void sweepBothPasses(const std::string &source, const std::vector<std::string> &arguments,
                     const std::vector<FaultAction> &failures) {
    PrepareDirectory prepare = sourceFiles(source);
    sweepFaults(passRunner, runnerArguments(arguments, true), failures, prepare,
                [&](const ScratchDir &dir, const FaultRun &single) {
                    ScratchDir other;
                    prepare(other);
                    FaultRun atOnce =
                        runWithFault(other.path, passRunner, runnerArguments(arguments, false),
                                     single.action, single.n);
                    EXPECT_TRUE(sameStop({atOnce.run.exitCode, outputIn(other)},
                                         {single.run.exitCode, outputIn(dir)}));
                });
}

TEST(SplicerPassStops, MissingTextFileLeavesWhatLineByLineLeaves) {
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        for (const auto &run : passComparisonRuns()) {
            std::vector<std::string> arguments = withMissingTextFile(run);
            SCOPED_TRACE("source " + std::to_string(i) + " " + ::testing::PrintToString(arguments));
            Stop single = runPass(sources[i], arguments, true);
            EXPECT_TRUE(sameStop(runPass(sources[i], arguments, false), single));
        }
    }
}

TEST(SplicerPassStops, FailingReadOrWriteLeavesWhatLineByLineLeaves) {
    if (!canInjectFaults(passRunner))
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    const std::vector<FaultAction> failures = {
        {"read", errorNumber::accessDenied},
        {"write", errorNumber::accessDenied},
    };
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        for (const auto &arguments : passComparisonRuns()) {
            SCOPED_TRACE("source " + std::to_string(i) + " " + ::testing::PrintToString(arguments));
            sweepBothPasses(sources[i], arguments, failures);
            if (::testing::Test::HasFailure())
                return; // one broken case tells enough
        }
    }
}

// Sources whose output reaches the disk in gathered writes during the pass, not only at its end:
// 1.3 MB of lines with hits, and a source whose window flush brings the output to exactly the
// gathering buffer's first room (16 KiB) while that buffer is still growing.
std::vector<std::string> gatheredWriteSources() {
    std::string large;
    for (int i = 0; large.size() < 1300 * 1000; ++i)
        large += "key" + std::to_string(i) + (i % 5 == 0 ? "=path" : "=v") +
                 std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
    const std::string line = std::string(96, 'a') + "\r\n";
    std::string exact;
    for (int i = 0; i < 161; ++i)
        exact += line;
    exact += std::string(597, 'b') + "path\r\n"; // with "X" after it: 16384 bytes
    for (int i = 0; i < 300; ++i)
        exact += line;
    return {large, exact};
}

// The write calls that a run makes to its output, by their sizes.
std::vector<std::string> outputWrites(const std::string &source,
                                      const std::vector<std::string> &arguments, bool single) {
    ScratchDir dir, logs;
    sourceFiles(source)(dir);
    RunSettings settings;
    settings.environment = {"FAULT_INJECTION_TRACE=" +
                            pathForProgram(passRunner, logs.at("trace"))};
    RunResult run = runWith(dir.path, passRunner, runnerArguments(arguments, single), settings);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> writes;
    std::istringstream trace(logs.exists("trace") ? logs.read("trace") : "");
    // Each line: the call, its handle, its number (for a write, the bytes written), names.
    for (std::string kind, handle, bytes, rest;
         std::getline(trace, kind, '\t') && std::getline(trace, handle, '\t') &&
         std::getline(trace, bytes, '\t') && std::getline(trace, rest);)
        if (kind == "write")
            writes.push_back(bytes);
    return writes;
}

TEST(SplicerPassStops, GatheredWritesFallWhereLineByLineWrites) {
    if (!canInjectFaults(passRunner))
        GTEST_SKIP() << "this build cannot record platform calls";
    const std::vector<std::vector<std::string>> runs = {
        {"source", "path", "X"}, {"source", "/LAST", "end"}, {"source", "x", "<>", "/NOLIN"}};
    std::vector<std::string> sources = gatheredWriteSources();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        for (const auto &arguments : runs) {
            SCOPED_TRACE("source " + std::to_string(i) + " " + ::testing::PrintToString(arguments));
            std::vector<std::string> single = outputWrites(sources[i], arguments, true);
            EXPECT_EQ(outputWrites(sources[i], arguments, false), single);
            // Every write of the pass but the last, at the close, is a whole buffer.
            for (std::size_t k = 0; k + 1 < single.size(); ++k)
                EXPECT_EQ(single[k], std::to_string(1 << 20)) << "write " << k;
            // A failing write leaves what it leaves line by line: no bytes after the gap.
            sweepBothPasses(sources[i], arguments, {{"write", errorNumber::diskFull}});
        }
    }
}

TEST(SplicerPassStops, FailingMemoryRequestLeavesWholeBlocksOfTheResult) {
    if (!canInjectFaults(passRunner))
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        for (const auto &arguments : passComparisonRuns()) {
            Stop full = runPass(sources[i], arguments, true);
            for (bool single : {true, false}) {
                SCOPED_TRACE("source " + std::to_string(i) + (single ? " single " : " at once ") +
                             ::testing::PrintToString(arguments));
                sweepFaults(
                    passRunner, runnerArguments(arguments, single),
                    {{"alloc", errorNumber::notEnoughMemory}}, sourceFiles(sources[i]),
                    [&](const ScratchDir &dir, const FaultRun &stopped) {
                        EXPECT_TRUE(wholeBlocksOf({stopped.run.exitCode, outputIn(dir)}, full));
                    });
            }
            if (::testing::Test::HasFailure())
                return; // one broken case tells enough
        }
    }
}

} // namespace
