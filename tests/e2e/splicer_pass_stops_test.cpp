// What SPLICER's pass leaves in its output when the run stops early, with unchanged lines taken
// at once and with every line taken by itself: the two must leave the same bytes, since the
// window flushes at the same places either way. The runs stop at a missing "@" file (at the first
// edit) or at the n-th read, write or memory request failing on demand (see
// foundation/src/fault_injection.h), for every n that the run reaches.
#include "fault_sweep.h"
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

Stop runPass(const std::string &source, const std::vector<std::string> &arguments, bool single) {
    ScratchDir dir;
    sourceFiles(source)(dir);
    RunResult run = runIn(dir.path, passRunner, runnerArguments(arguments, single));
    return {run.exitCode, dir.read("out")};
}

::testing::AssertionResult sameStop(const Stop &atOnce, const Stop &single) {
    if (atOnce.exitCode != single.exitCode)
        return ::testing::AssertionFailure()
               << "exit codes " << atOnce.exitCode << " and " << single.exitCode;
    return sameBytes(atOnce.output, single.output);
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
                               windowEdgeSource() + windowEdgeSource() + "lf\npath\r\nk=1\r\n"};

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

// The pass takes its memory at the same places line by line as with lines taken at once, for
// lines up to the window's size, as the sources here have them (but for lines longer than a read
// block, which both read alike): the n-th memory request fails at the same place too.
TEST(SplicerPassStops, FailingCallLeavesWhatLineByLineLeaves) {
    if (!canInjectFaults(passRunner))
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    const std::vector<FaultAction> failures = {
        {"read", errorNumber::accessDenied},
        {"write", errorNumber::accessDenied},
        {"alloc", errorNumber::accessDenied},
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

} // namespace
