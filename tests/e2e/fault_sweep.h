// A run of a program stopped at one platform call, for every call of each kind that the run
// makes, in a build that fails or kills calls on demand
// (foundation/src/platform/fault_injection.h). Each sweep has three parts, the way fault
// simulations are usually written: prepare a fresh directory, run the program with the n-th call of
// one kind failing (or the process killed just before it), and check what the run left. n counts up
// from 1 until a run no longer reaches the n-th call; that last run, which ended as without any
// fault, is checked too.
#pragma once

#include "harness.h"

#include <functional>
#include <string>
#include <vector>

// How a call is made to stop the run.
struct FaultAction {
    const char *call;        // a kind of call, named as FAULT_INJECTION names it
    int number = 0;          // the error number it fails with; 0: the process is killed
    bool persistent = false; // every later call of the kind fails too
    bool kills() const { return number == 0; }
};

// One run of a sweep.
struct FaultRun {
    FaultAction action;
    long n = 0;
    bool fired = false; // the run reached the n-th call (else it ended as usual)
    RunResult run;
    bool killed() const; // ended by the kill that was asked for
};

using PrepareDirectory = std::function<void(const ScratchDir &)>;
using CheckRun = std::function<void(const ScratchDir &, const FaultRun &)>;

// True when this build of program fails and kills calls on demand.
bool canInjectFaults(const Program &program);

// One run of program in directory with the n-th call of action's kind stopped as action says.
FaultRun runWithFault(const std::string &directory, const Program &program,
                      const std::vector<std::string> &arguments, const FaultAction &action, long n);

// For each action and every n the run reaches: prepare, run program with arguments, check.
// Stops at the first run whose check fails: the rest would mostly repeat it.
void sweepFaults(const Program &program, const std::vector<std::string> &arguments,
                 const std::vector<FaultAction> &actions, const PrepareDirectory &prepare,
                 const CheckRun &check);

// A name for path that program can open: an emulated program reaches the POSIX tree through
// its drive Z:.
std::string pathForProgram(const Program &program, const std::string &path);
