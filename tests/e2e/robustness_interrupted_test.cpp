// SPLICER killed (SIGKILL, which no program can catch) at random moments of a pass over a large
// file: whenever it stops, the source is untouched or replaced whole by the result, and nothing
// but the temporary file is left over. Interrupted (SIGINT, SIGTERM, SIGHUP), it also removes its
// temporary file before it ends as the signal ends it.
#include "robustness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>

namespace {

// The result of a run over start that nothing stops, and how long it took; an empty result when
// the run failed.
std::pair<std::string, long> wholeRun(const Files &start,
                                      const std::vector<std::string> &arguments) {
    ScratchDir reference;
    for (const auto &[name, bytes] : start)
        reference.write(name, bytes);
    auto begin = std::chrono::steady_clock::now();
    RunResult whole = runIn(reference.path, splicerProgram(), arguments);
    long microseconds = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - begin)
                                              .count());
    return {whole.exitCode == 0 ? reference.read("app.ini") : std::string(), microseconds};
}

TEST(RobustnessInterrupted, KilledAnywhereSplicerLosesNoByte) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "the kill would reach the launcher, not the program";
    std::string source;
    for (int i = 0; i < 50000; ++i)
        source += "entry" + std::to_string(i) + "=" + std::string(i % 90, 'v') +
                  (i % 11 == 0 ? " path\r\n" : "\r\n");
    const Files start = {{"app.ini", source}, {"notes.txt", "not to be touched\r\n"}};
    const std::vector<std::string> arguments = {"app.ini", "path", "Backup=1"};

    const auto [result, runMicroseconds] = wholeRun(start, arguments);
    ASSERT_FALSE(result.empty());

    // The moments spread over the whole run, from its start to a little after its end.
    std::mt19937 random(20261211);
    std::uniform_int_distribution<long> moment(0, runMicroseconds + runMicroseconds / 10);
    for (int kill = 0; kill < 24; ++kill) {
        RunSettings settings;
        settings.killAfterMicroseconds = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(settings.killAfterMicroseconds) + " of " +
                     std::to_string(runMicroseconds) + " microseconds");
        ScratchDir dir;
        for (const auto &[name, bytes] : start)
            dir.write(name, bytes);
        RunResult run = runWith(dir.path, splicerProgram(), arguments, settings);
        EXPECT_TRUE(run.signal == SIGKILL || run.exitCode == 0)
            << "exit code " << run.exitCode << ", signal " << run.signal;
        Files after = dir.snapshot();
        EXPECT_TRUE(sourceKept(start, after, "app.ini", result));
        if (run.exitCode == 0) {
            EXPECT_TRUE(sameBytes(after["app.ini"], result)) << "the run ended before the kill";
        }
    }
}

// Interrupted while its pass waits for its text, with its files open: the run ends by the
// signal, its temporary file gone and the source untouched.
TEST(RobustnessInterrupted, AnInterruptionRemovesTheTemporaryFile) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "signals are POSIX's";
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        ScratchDir dir;
        dir.write("app.ini", "[A]\r\nx=1\r\n");
        Files before = dir.snapshot();
        HeldRun held(dir.path, splicerProgram(), {"app.ini", "/LAST", "@"});
        ASSERT_TRUE(appears(dir.at(temporaryName)));
        kill(held.pid, signalNumber);
        RunResult run = held.finish("");
        EXPECT_EQ(run.signal, signalNumber) << "exit code " << run.exitCode;
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// Interrupted at moments spread over a large edit: the run ends by the signal or, when the
// signal came after the result took the source's place, with 0; either way the source is whole
// and no temporary file is left.
TEST(RobustnessInterrupted, InterruptedAnywhereSplicerLeavesNothingBehind) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "signals are POSIX's";
    std::string source;
    for (int i = 0; i < 100000; ++i)
        source += "entry" + std::to_string(i) + "=" + std::string(i % 90, 'v') + "\r\n";
    const Files start = {{"app.ini", source}};
    const std::vector<std::string> arguments = {"app.ini", "entry", "Backup=1"};
    const auto [result, runMicroseconds] = wholeRun(start, arguments);
    ASSERT_FALSE(result.empty());
    std::mt19937 random(20261213);
    std::uniform_int_distribution<long> moment(0, runMicroseconds + runMicroseconds / 10);
    for (int i = 0; i < 12; ++i) {
        RunSettings settings;
        settings.killAfterMicroseconds = moment(random);
        settings.killSignal = i % 2 == 0 ? SIGINT : SIGTERM;
        SCOPED_TRACE(std::string(strsignal(settings.killSignal)) + " after " +
                     std::to_string(settings.killAfterMicroseconds) + " of " +
                     std::to_string(runMicroseconds) + " microseconds");
        ScratchDir dir;
        dir.write("app.ini", source);
        RunResult run = runWith(dir.path, splicerProgram(), arguments, settings);
        EXPECT_TRUE(run.signal == settings.killSignal || run.exitCode == 0)
            << "exit code " << run.exitCode << ", signal " << run.signal;
        Files after = dir.snapshot();
        EXPECT_TRUE(sourceKept(start, after, "app.ini", result));
        EXPECT_FALSE(dir.exists(temporaryName));
        if (run.exitCode == 0) {
            EXPECT_TRUE(sameBytes(after["app.ini"], result)) << "the run ended before the signal";
        }
    }
}

} // namespace
