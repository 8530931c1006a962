// SPLICER killed (SIGKILL, which no program can catch) at random moments of a pass over a large
// file: whenever it stops, the source is untouched or replaced whole by the result, and nothing
// but the temporary file is left over. Interrupted (SIGINT, SIGTERM, SIGHUP), it also removes its
// temporary file before it ends as the signal ends it.
#include "robustness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>

namespace {

// SPLICER over start with arguments, stopped runs times by signalFor(i) at moments spread over
// an uninterrupted run, from its start to a little after its end. Each run must end by that
// signal, or with 0 when it came too late, and leave the source untouched or replaced whole by
// the result, and nothing but the temporary file (and that only when mayLeaveTemporary).
void sweepSignals(const Files &start, const std::vector<std::string> &arguments, unsigned seed,
                  int runs, const std::function<int(int)> &signalFor, bool mayLeaveTemporary) {
    ScratchDir reference;
    for (const auto &[name, bytes] : start)
        reference.write(name, bytes);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(runIn(reference.path, splicerProgram(), arguments).exitCode, 0);
    long runMicroseconds = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - begin)
                                                 .count());
    const std::string result = reference.read("app.ini");

    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, runMicroseconds + runMicroseconds / 10);
    for (int i = 0; i < runs; ++i) {
        RunSettings settings;
        settings.killAfterMicroseconds = moment(random);
        settings.killSignal = signalFor(i);
        SCOPED_TRACE(std::string(strsignal(settings.killSignal)) + " after " +
                     std::to_string(settings.killAfterMicroseconds) + " of " +
                     std::to_string(runMicroseconds) + " microseconds");
        ScratchDir dir;
        for (const auto &[name, bytes] : start)
            dir.write(name, bytes);
        RunResult run = runWith(dir.path, splicerProgram(), arguments, settings);
        EXPECT_TRUE(run.signal == settings.killSignal || run.exitCode == 0)
            << "exit code " << run.exitCode << ", signal " << run.signal;
        Files after = dir.snapshot();
        EXPECT_TRUE(sourceKept(start, after, "app.ini", result));
        if (!mayLeaveTemporary) {
            EXPECT_FALSE(dir.exists(temporaryName));
        }
        if (run.exitCode == 0) {
            EXPECT_TRUE(sameBytes(after["app.ini"], result)) << "the run ended before the signal";
        }
    }
}

TEST(RobustnessInterrupted, KilledAnywhereSplicerLosesNoByte) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "the kill would reach the launcher, not the program";
    std::string source;
    for (int i = 0; i < 50000; ++i)
        source += "entry" + std::to_string(i) + "=" + std::string(i % 90, 'v') +
                  (i % 11 == 0 ? " path\r\n" : "\r\n");
    sweepSignals(
        {{"app.ini", source}, {"notes.txt", "not to be touched\r\n"}},
        {"app.ini", "path", "Backup=1"}, 20261211, 24, [](int) { return SIGKILL; }, true);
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

// Interrupted at moments spread over a large edit: no temporary file is left, whenever the
// signal comes.
TEST(RobustnessInterrupted, InterruptedAnywhereSplicerLeavesNothingBehind) {
    if (splicerProgram().emulated())
        GTEST_SKIP() << "signals are POSIX's";
    std::string source;
    for (int i = 0; i < 100000; ++i)
        source += "entry" + std::to_string(i) + "=" + std::string(i % 90, 'v') + "\r\n";
    sweepSignals(
        {{"app.ini", source}}, {"app.ini", "entry", "Backup=1"}, 20261213, 12,
        [](int i) { return i % 2 == 0 ? SIGINT : SIGTERM; }, false);
}

} // namespace
