// How a run ends: the I/O result, the check that turns a failure into the fatal stop, the
// runtime-error report, and the normal end.
#pragma once

#include "foundation/io_result.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// First statement of each program: ioResult and exit code 0, consoleOutput made closed, and a
// failed memory request made a fatal stop with outOfStringMemory. programName ("splicer")
// begins the line that says why a run failed (see fatalIoError); it must last as long as the
// run, as a literal does.
void startConsoleProgram(std::string_view programName = {});

// The fatal stop for the failure in ioResult, reporting the place right after its own call; returns
// at once when ioResult is 0. That it may return keeps every call of it a call of its own, never
// merged with another, so that each check reports its own place.
void stopAtFailedIo();

// Ends the run through fatalIoError(ioResult) when ioResult is not 0; reports the place right
// after its call of stopAtFailedIo, which stands where checkIo stands: inline in every build, also
// one that inlines nothing else. Inline also because the pass checks several times for every line.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
checkIo() {
    if (ioResult != 0) [[unlikely]]
        stopAtFailedIo();
}

// The fatal stop: the whole blocks gathered for open disk files written out, the runtime-error
// report on standard output, exit code number. Reports the place right after its own call.
// Under POSIX conventions it also writes one line to standard error that says why:
// "splicer: app.ini: permission denied (5)", naming the file or stream whose operation failed
// with number, and the words for number (error_numbers.h) or those that the platform gave.
[[noreturn]] void fatalIoError(int number);

// The normal end: standard output written out and closed, exit code 0. Should that last
// write-out fail, the run ends through the fatal stop with its number instead.
[[noreturn]] void endProgram();

// Writes each of lines to standard output, then ends the run as endProgram does.
[[noreturn]] void printLinesAndEnd(std::initializer_list<std::string_view> lines);

// Why a program prints its usage text.
enum class UsageReason {
    asked,    // -h, -? or --help (POSIX): the text the user asked for
    unusable, // a command line that cannot run
};

// Prints the usage text, lines, and ends the run. A text that was asked for, and every usage
// text under Windows conventions, goes to standard output with exit code 0, as printLinesAndEnd
// does. Under POSIX conventions a command line that cannot run is a failure a script must see:
// the text goes to standard error and the exit code is unusableCommandLine (1).
[[noreturn]] void printUsageAndEnd(std::initializer_list<std::string_view> lines,
                                   UsageReason reason);

// The report line for number at place, without line end: "Runtime error   2 at 0000ABCD".
std::string runtimeErrorReport(int number, std::uint32_t place);
