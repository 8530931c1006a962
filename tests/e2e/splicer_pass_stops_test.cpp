// What SPLICER's pass leaves in its output when the run stops early, with unchanged lines taken
// at once and with every line taken by itself. A missing "@" file (at the first edit) and a
// failing read or write stop both passes at the same place in the source, and the window
// flushes at the same places either way: the two must leave the same bytes. A memory request
// may fail at other places in the two passes, which take their memory differently: there the
// output must be the start of the full result in whole 128-byte blocks. The read, write and
// memory request that fail are the n-th, for every n that the run reaches (see
// foundation/src/fault_injection.h).
#include "fault_sweep.h"
#include "foundation/line_file.h"
#include "robustness.h"
#include "tests/support/pass_sources.h"

#include <gtest/gtest.h>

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

// The third source has a hit line holding a lone LF after the window's first flushes: under POSIX
// conventions reading refuses that line, and the stop leaves whole flushed blocks.
const std::string sources[] = {windowEdgeSource(), blockEdgeSource(),
                               windowEdgeSource() + windowEdgeSource() + "lf\npath\r\nk=1\r\n",
                               longLineSource(), groupEndSource()};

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
            PrepareDirectory prepare = sourceFiles(sources[i]);
            // The line-by-line run is swept; the run that takes lines at once meets each of its
            // stops in a directory of its own.
            sweepFaults(passRunner, runnerArguments(arguments, true), failures, prepare,
                        [&](const ScratchDir &dir, const FaultRun &single) {
                            ScratchDir other;
                            prepare(other);
                            FaultRun atOnce = runWithFault(other.path, passRunner,
                                                           runnerArguments(arguments, false),
                                                           single.action, single.n);
                            EXPECT_TRUE(sameStop({atOnce.run.exitCode, other.read("out")},
                                                 {single.run.exitCode, dir.read("out")}));
                        });
            if (::testing::Test::HasFailure())
                return; // one broken case tells enough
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
