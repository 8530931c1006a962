// SPLICER killed (SIGKILL, which no program can catch) at random moments of a pass over a large
// file: whenever it stops, the source is untouched or replaced whole by the result, and nothing
// but the temporary file is left over. Interrupted (SIGINT, SIGTERM, SIGHUP; the Windows build's
// console Ctrl+C, which Wine makes of SIGINT), it also removes its temporary file before it ends
// as the interruption ends it.
#include "robustness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The exit code with which Windows ends a console program on Ctrl+C (STATUS_CONTROL_C_EXIT).
constexpr int controlCExit = static_cast<int>(0xC000013A);

// The interruptions that reach program and that it answers: POSIX's three signals; of those,
// only SIGINT reaches a Windows program under Wine, as the console's Ctrl+C.
std::vector<int> interruptionsOf(const Program &program) {
    if (program.emulated())
        return {SIGINT};
    return {SIGINT, SIGTERM, SIGHUP};
}

// True when run ended as signalNumber ends program: by that signal on POSIX, with the exit code
// of Ctrl+C on Windows.
bool endedBy(const RunResult &run, int signalNumber, const Program &program) {
    if (program.emulated())
        return run.signal == 0 && run.exitCode == exitCodeFor(controlCExit, program);
    return run.signal == signalNumber;
}

// Under load Wine now and then ends a Windows program with SIGKILL as it leaves (seen once in
// some 250 interrupted edits on a busy machine, with the files as the program left them): its
// exit code is then lost, while what it did to its files still shows.
bool exitCodeLostToWine(const RunResult &run, const Program &program) {
    return program.emulated() && run.signal == SIGKILL && !run.timedOut;
}

long microsecondsSince(Clock::time_point begin) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count());
}

// Where the moments of a sweep are counted from.
enum class Origin {
    start,         // the start of the process
    temporaryFile, // the appearance of the temporary file: before it, a Windows program under
                   // Wine is not yet the one that answers SIGINT
};

// SPLICER run with arguments in dir and sent signalNumber after microseconds from origin (-1:
// never). lasted is the time from origin to the end of the run.
RunResult runSignalled(const std::string &dir, const std::vector<std::string> &arguments,
                       Origin origin, long microseconds, int signalNumber, long &lasted) {
    auto begin = Clock::now();
    if (origin == Origin::start) {
        RunSettings settings;
        settings.killAfterMicroseconds = microseconds;
        settings.killSignal = signalNumber;
        RunResult run = runWith(dir, splicerProgram(), arguments, settings);
        lasted = microsecondsSince(begin);
        return run;
    }
    auto held = heldUntilAppears(dir, splicerProgram(), arguments, dir + "/" + temporaryName);
    begin = Clock::now();
    if (microseconds >= 0 && !held->ended()) {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); // the moment chosen
        kill(held->pid, signalNumber); // a run that has ended already is not touched
    }
    RunResult run = held->finish("");
    lasted = microsecondsSince(begin);
    return run;
}

// SPLICER over start with arguments, stopped runs times by signalFor(i) at moments spread over
// an uninterrupted run, from origin to a little after its end. Each run must end by that
// signal, or with 0 when it came too late, and leave the source untouched or replaced whole by
// the result, and nothing but the temporary file (and that only when mayLeaveTemporary). A run
// that an interruption ended leaves the source untouched.
void sweepSignals(const Files &start, const std::vector<std::string> &arguments, unsigned seed,
                  int runs, const std::function<int(int)> &signalFor, bool mayLeaveTemporary,
                  Origin origin = Origin::start) {
    const Program splicer = splicerProgram();
    ScratchDir reference;
    for (const auto &[name, bytes] : start)
        reference.write(name, bytes);
    long runMicroseconds = 0;
    RunResult whole = runSignalled(reference.path, arguments, origin, -1, 0, runMicroseconds);
    ASSERT_TRUE(whole.exitCode == 0 || exitCodeLostToWine(whole, splicer)) << whole.output;
    const std::string result = reference.read("app.ini");

    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, runMicroseconds + runMicroseconds / 10);
    for (int i = 0; i < runs; ++i) {
        long at = moment(random);
        int signalNumber = signalFor(i);
        SCOPED_TRACE(std::string(strsignal(signalNumber)) + " after " + std::to_string(at) +
                     " of " + std::to_string(runMicroseconds) + " microseconds");
        ScratchDir dir;
        for (const auto &[name, bytes] : start)
            dir.write(name, bytes);
        long lasted = 0;
        RunResult run = runSignalled(dir.path, arguments, origin, at, signalNumber, lasted);
        bool killed =
            signalNumber == SIGKILL ? run.signal == SIGKILL : endedBy(run, signalNumber, splicer);
        EXPECT_TRUE(killed || run.exitCode == 0 || exitCodeLostToWine(run, splicer))
            << "exit code " << run.exitCode << ", signal " << run.signal;
        Files after = dir.snapshot();
        EXPECT_TRUE(sourceKept(start, after, "app.ini", result));
        if (!mayLeaveTemporary) {
            EXPECT_FALSE(dir.exists(temporaryName));
        }
        if (run.exitCode == 0) {
            EXPECT_TRUE(sameBytes(after["app.ini"], result)) << "the run ended before the signal";
        }
        // Once the result takes the source's place, an interruption waits for the run's end.
        if (killed && signalNumber != SIGKILL) {
            EXPECT_TRUE(sameBytes(after["app.ini"], start.at("app.ini")))
                << "an interrupted run made its change";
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

// Interrupted while its pass waits for the rest of its text, with its files open: the run ends
// as the interruption ends it, its temporary file gone and the source untouched.
TEST(RobustnessInterrupted, AnInterruptionRemovesTheTemporaryFile) {
    const Program splicer = splicerProgram();
    for (int signalNumber : interruptionsOf(splicer)) {
        SCOPED_TRACE(strsignal(signalNumber));
        ScratchDir dir;
        dir.write("app.ini", "[A]\r\nx=1\r\n");
        Files before = dir.snapshot();
        auto held =
            heldUntilAppears(dir.path, splicer, {"app.ini", "/LAST", "@"}, dir.at(temporaryName));
        ASSERT_TRUE(held->sendPart("Debug=")) << "the run reads its text";
        kill(held->pid, signalNumber);
        // The text never comes: the run that it could complete must end by the interruption.
        EXPECT_TRUE(held->endsWithin(30)) << "the interruption did not end the run";
        RunResult run = held->finish("");
        EXPECT_TRUE(endedBy(run, signalNumber, splicer) || exitCodeLostToWine(run, splicer))
            << "exit code " << run.exitCode << ", signal " << run.signal;
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// Interrupted at moments spread over a large edit: no temporary file is left, whenever the
// interruption comes. A Windows program is interrupted once its temporary file is there: before
// that, Wine answers Ctrl+C itself.
TEST(RobustnessInterrupted, InterruptedAnywhereSplicerLeavesNothingBehind) {
    const Program splicer = splicerProgram();
    std::string source;
    for (int i = 0; i < 100000; ++i)
        source += "entry" + std::to_string(i) + "=" + std::string(i % 90, 'v') + "\r\n";
    std::vector<int> signals = interruptionsOf(splicer);
    sweepSignals(
        {{"app.ini", source}}, {"app.ini", "entry", "Backup=1"}, 20261213, 12,
        [&](int i) { return signals[static_cast<std::size_t>(i) % signals.size()]; }, false,
        splicer.emulated() ? Origin::temporaryFile : Origin::start);
}

} // namespace
