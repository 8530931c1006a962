// What SPLICER's pass leaves in its output when the run stops early, with unchanged lines taken
// at once and with every line taken by itself: the two must leave the same bytes, since the
// window flushes at the same places either way. The runs stop at a missing "@" file (at the first
// edit) or at the n-th read, write or memory request failing on demand (see
// foundation/src/fault_injection.h), for every n that the run reaches.
#include "../support/pass_sources.h"
#include "robustness.h"

#include <gtest/gtest.h>

namespace {

const Program passRunner{{}, SPLICER_PASS_RUNNER};

// How a run ended and what its output file holds.
struct Stop {
    int exitCode = -1;
    std::string output;
    bool fired = true; // the failure asked for happened
};

Stop runPass(const std::string &source, std::vector<std::string> arguments, bool single,
             const std::string &injection = "") {
    TempDir dir, logs;
    dir.write("source", source);
    dir.write("lines", "p\r\nq");
    arguments.insert(arguments.begin(), single ? "single" : "atonce");
    arguments.push_back("/NEW=out");
    RunSettings settings;
    if (!injection.empty())
        settings.environment = {"FAULT_INJECTION=" + injection,
                                "FAULT_INJECTION_LOG=" + logs.at("log")};
    RunResult run = runWith(dir.path, passRunner, arguments, settings);
    return {run.exitCode, dir.read("out"), injection.empty() || logs.exists("log")};
}

// True when this build fails calls on demand.
bool canInjectFaults() {
    return runPass("a\r\n", {"source", "a", "b"}, false, "alloc:1:8").fired;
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

// The third source has a hit line holding an LF after the window's first flushes: under POSIX
// conventions a line-mode replacement refuses it, and the stop leaves whole flushed blocks.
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
    if (!canInjectFaults())
        GTEST_SKIP() << "this build cannot fail platform calls on demand";
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        for (const auto &arguments : passComparisonRuns()) {
            for (std::string call : {"read", "write", "alloc"}) {
                for (long n = 1;; ++n) {
                    std::string injection = call + ":" + std::to_string(n) + ":5";
                    SCOPED_TRACE("source " + std::to_string(i) + " " +
                                 ::testing::PrintToString(arguments) + " " + injection);
                    Stop single = runPass(sources[i], arguments, true, injection);
                    EXPECT_TRUE(sameStop(runPass(sources[i], arguments, false, injection), single));
                    if (!single.fired || ::testing::Test::HasFailure())
                        break;
                }
                if (::testing::Test::HasFailure())
                    return; // one broken case tells enough
            }
        }
    }
}

} // namespace
