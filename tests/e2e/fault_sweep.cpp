/*
 * Runs a program with one platform call stopped through the FAULT_INJECTION setting and tells from
 * a log file whether that call was reached. runWithFault gives each run a fresh log directory, so
 * only that run's firing can leave the log. sweepFaults builds on it: for each action it counts n
 * up from 1, preparing a new directory and checking each run, until a run no longer fires or a
 * check fails.
 */
#include "fault_sweep.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The exit code of a Windows program that TerminateProcess ended on demand.
constexpr int killedWindowsExitCode = 9;

// "<call>:<n>[+]:<number|kill>"
std::string faultSetting(const FaultAction &action, long n) {
    // For action {"write", 112} and n = 3 with persistent set this gives
    // "FAULT_INJECTION=write:3+:112"; an action with number 0 ends in ":kill" instead.
    return "FAULT_INJECTION=" + std::string(action.call) + ":" + std::to_string(n) +
           (action.persistent ? "+" : "") + ":" +
           (action.kills() ? std::string("kill") : std::to_string(action.number));
}

// The log holds the firing line when the run reached the n-th call.
bool fired(const ScratchDir &logs) {
    // Only whether the file exists counts; its content is never read.
    return logs.exists("log");
}

} // namespace

FaultRun runWithFault(const std::string &directory, const Program &program,
                      const std::vector<std::string> &arguments, const FaultAction &action,
                      long n) {
    ScratchDir logs;
    RunSettings settings;
    // The log path goes through pathForProgram so that an emulated program can open it as well.
    settings.environment = {faultSetting(action, n),
                            "FAULT_INJECTION_LOG=" + pathForProgram(program, logs.at("log"))};
    // A run that hangs after its fault is killed after 60 seconds instead of stalling the whole
    // sweep.
    settings.timeoutSeconds = 60;
    FaultRun result;
    result.action = action;
    result.n = n;
    result.run = runWith(directory, program, arguments, settings);
    result.fired = fired(logs);
    return result;
}

bool FaultRun::killed() const {
    // The kill shows as SIGKILL for a native program, or as exit code 9 with no signal for a
    // Windows program; fired must hold too, so a run that ended with that code on its own does not
    // count.
    return fired && action.kills() &&
           (run.signal == SIGKILL || (run.signal == 0 && run.exitCode == killedWindowsExitCode));
}

std::string pathForProgram(const Program &program, const std::string &path) {
    return program.emulated() ? "Z:" + path : path;
}

bool canInjectFaults(const Program &program) {
    ScratchDir dir;
    // The program runs with no arguments in an empty directory and its first allocation is set to
    // fail; only a build that honours FAULT_INJECTION writes the log, so fired answers the
    // question.
    return runWithFault(dir.path, program, {}, {"alloc", errorNumber::notEnoughMemory}, 1).fired;
}

void sweepFaults(const Program &program, const std::vector<std::string> &arguments,
                 const std::vector<FaultAction> &actions, const PrepareDirectory &prepare,
                 const CheckRun &check) {
    for (const FaultAction &action : actions) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(action.call) + " " + std::to_string(n) +
                         (action.persistent ? " and later" : "") +
                         (action.kills() ? ": killed" : ": fails"));
            ScratchDir dir;
            prepare(dir);
            FaultRun run = runWithFault(dir.path, program, arguments, action, n);
            check(dir, run);
            // The check comes before the break, so the last run, which reached no n-th call and
            // ended as without a fault, is checked too.
            if (::testing::Test::HasFailure() || !run.fired)
                break;
        }
        // One failure ends the whole sweep, not only the current action's.
        if (::testing::Test::HasFailure())
            return;
    }
}
